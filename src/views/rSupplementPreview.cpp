/*
 * Provides the base of every single-supplement preview and the file-name helpers they share.
 * SetSupplement binds a supplement, caches whether the archive holds it, feeds the info frame and
 * then calls the virtual SupplementChanged. Subclasses start that override with ReadForDisplay,
 * which reads the bytes and shows a message in place of the content when it cannot. Opening goes
 * through a new temporary copy handed to the desktop, first by URL and then through the desktop
 * portal.
 */
#include "views/rSupplementPreview.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QUrl>

#include "settings/uFunc.h"
#include "settings/uUserFiles.h"
#include "views/rSupplementInfoFrame.h"
#include "views/uQtText.h"
#include "views/uSavePath.h"

namespace velnor {

std::string SupplementNamePart(const std::string& fileName) {
  // "#ef=NAME" names a file embedded in an ISDOC.PDF.
  const std::string name = fileName.rfind("#ef=", 0) == 0 ? fileName.substr(4) : fileName;
  // Backslash, slash and colon all count as separators. For example, "#ef=x/y.pdf" gives "y.pdf"
  // and "C:\docs\a.png" gives "a.png".
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::string SafeSupplementName(const std::string& fileName) {
  std::string name;
  for (unsigned char c : SupplementNamePart(fileName)) {
    // Drops control bytes below 0x20 and 0x7f but keeps bytes from 0x80 up, so UTF-8 names
    // survive, e.g. "a\tb.txt" gives "ab.txt".
    if (c >= 0x20 && c != 0x7f) name += static_cast<char>(c);
  }
  // A name of dots alone would point at a folder.
  if (name.find_first_not_of('.') == std::string::npos) return {};
  return name;
}

std::string NewSupplementCopyName(const std::string& fileName, std::vector<std::string>* list) {
  const std::string name = SafeSupplementName(fileName);
  // Created atomically under its final name: nobody can slip a link in under it.
  return CFXFileUtils::NewTempFileName(name.empty() ? std::string() : "_" + name, list);
}

TPreviewKind PreviewKindFor(const std::string& fileName) {
  const std::string name = SupplementNamePart(fileName);
  // The extension starts at the last dot of the name part only, so a folder name with a dot has no
  // effect; no dot gives Other. Matching is exact against the listed extensions, after
  // lower-casing.
  const size_t dot = name.rfind('.');
  const QString ext = dot == std::string::npos ? QString() : Q(name.substr(dot)).toLower();
  if (ext == ".isdocx") return TPreviewKind::NestedArchive;
  if (ext == ".isdoc") return TPreviewKind::NestedDocument;
  if (ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".gif" || ext == ".png" || ext == ".tif")
    return TPreviewKind::Picture;
  if (ext == ".pdf") return TPreviewKind::Pdf;
  if (ext == ".txt" || ext == ".xml" || ext == ".csv") return TPreviewKind::Text;
  return TPreviewKind::Other;
}

namespace {

// The desktop portal's own choose-a-program step for the file, where a portal runs.
bool AskPortalToOpen(const std::string& path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Answers false without a session bus or when the file cannot be opened for reading, so the
  // caller falls through to the message box.
  if (!bus.isConnected()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
  QVariantMap options;
  options.insert(QStringLiteral("ask"), true);
  // The file is passed as an open descriptor rather than a path, with an empty parent-window
  // handle. The "ask" option requests the program chooser.
  call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd)) << options;
  ::close(fd);  // the descriptor object holds its own copy
  // Blocks for up to 5000 ms; any normal reply counts as success, and an error reply or a timeout
  // counts as failure.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

// Tries the desktop's URL handler first, then the portal; the message box names the path only when
// both fail.
void OpenWithDesktop(QWidget* parent, const std::string& path) {
  (void)parent;
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)))) return;
  if (AskPortalToOpen(path)) return;
  ShowMessageBox(FormatText(Translate("Pro soubor \"%s\" není nastaven žádný program, který by jej "
                                      "otevřel. Otevřete jej prosím ručně."),
                            {path}));
}

TISDocSupplementPreview::TISDocSupplementPreview(QWidget* parent) : TISDocCustomPreview(parent) {
  pnPreview()->setFrameShape(QFrame::NoFrame);
  resize(322, 187);
  // The message label is not added to a layout here, because subclasses create pnPreview's layout
  // after this constructor runs. SetPreviewMessage adds it on first use.
  lblMessage_ = new QLabel(pnPreview());
  lblMessage_->setObjectName("lblMessage");
  lblMessage_->setAlignment(Qt::AlignCenter);
  lblMessage_->setWordWrap(true);
  lblMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblMessage_->setMargin(16);
  lblMessage_->hide();
  Constructed();
}

TISDocSupplementInfoFrame* TISDocSupplementPreview::InfoFrame() const {
  return static_cast<TISDocSupplementInfoFrame*>(SupplementInfo());
}

void TISDocSupplementPreview::SetSupplement(const IISDocSupplementPtr& supplement) {
  // Binding the same supplement again does nothing, so the content is not re-read. Binding null
  // resets the content but leaves the info frame as it is.
  if (supplement == supplement_) return;
  supplement_ = supplement;
  exists_ = supplement_ && supplement_->Exists();
  if (supplement_) {
    if (!SupplementInfo()) CreateSupplementInfo();
    InfoFrame()->SetSupplement(supplement_);
  }
  SupplementChanged();
}

void TISDocSupplementPreview::ContextChanged() {
  TISDocCustomPreview::ContextChanged();
  // A new context unbinds the supplement.
  SetSupplement(nullptr);
}

void TISDocSupplementPreview::SaveAs() {
  TISDocCustomPreview::SaveAs();
  SaveSupplement();
}

void TISDocSupplementPreview::OpenAs() {
  TISDocCustomPreview::OpenAs();
  OpenSupplement();
}

std::string TISDocSupplementPreview::GetSupplementFileName(bool extract) {
  if (!supplement_) return {};
  // Each call makes a new file; with extract false, the name is made but the content is not
  // written.
  const std::string path = NewSupplementCopyName(supplement_->FileName(), nullptr);
  if (extract) supplement_->SaveToFile(path, true);
  return path;
}

void TISDocSupplementPreview::OpenSupplement() {
  if (!supplement_) return;
  OpenWithDesktop(this, GetSupplementFileName(true));
}

void TISDocSupplementPreview::SaveSupplement() {
  if (!supplement_) return;
  // The dialog proposes the safe name in the default save folder; a cancelled dialog returns an
  // empty string and nothing is written.
  const QString chosen = QFileDialog::getSaveFileName(this, Tr("Uložit přílohu"),
      DefaultSavePath(Q(SafeSupplementName(supplement_->FileName()))));
  if (chosen.isEmpty()) return;
  supplement_->SaveToFile(S(chosen), true);
}

bool TISDocSupplementPreview::ReadSupplement(QByteArray& bytes) {
  bytes.clear();
  if (!supplement_) return false;
  std::string content;
  try {
    // The whole supplement is held in memory twice for a moment: once in the string and once in
    // the copy below.
    supplement_->SaveToStream(content);
  } catch (const std::exception& error) {
    // A damaged entry or one over the size limit: said here, the window stays usable.
    SetPreviewMessage(Q(UserErrorText(error)));
    return false;
  }
  bytes = QByteArray(content.data(), static_cast<qsizetype>(content.size()));
  return true;
}

bool TISDocSupplementPreview::ReadForDisplay(QWidget* content, QByteArray& bytes) {
  SetPreviewMessage({});
  bytes.clear();
  // Without a bound supplement, no message is set and the content is only hidden. On success, the
  // content is not shown here; each caller shows it.
  if (supplement_ && !exists_) SetPreviewMessage(Tr("Doklad neobsahuje deklarovanou přílohu."));
  if (!exists_ || !ReadSupplement(bytes)) {
    content->hide();
    return false;
  }
  return true;
}

void TISDocSupplementPreview::SetPreviewMessage(const QString& text) {
  lblMessage_->setText(text);
  if (text.isEmpty()) {
    lblMessage_->hide();
    return;
  }
  // The label joins the layout on the first non-empty message; the indexOf check keeps it from
  // being added twice.
  if (pnPreview()->layout() && pnPreview()->layout()->indexOf(lblMessage_) < 0)
    pnPreview()->layout()->addWidget(lblMessage_);
  lblMessage_->show();
}

QString TISDocSupplementPreview::PreviewMessage() const {
  // Reports the text only while the label is shown within pnPreview, regardless of whether the
  // window itself is on screen.
  return lblMessage_->isVisibleTo(pnPreview()) ? lblMessage_->text() : QString();
}

// OpenAs runs the base action and then OpenSupplement.
void TISDocSupplementPreview::ContentDoubleClicked() {
  if (exists_) {
    OpenAs();
  } else {
    ShowMessageBox(Translate("Doklad neobsahuje deklarovanou přílohu."));
  }
}

}  // namespace velnor
