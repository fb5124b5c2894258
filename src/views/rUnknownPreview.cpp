/*
 * Shows a supplement of an unrecognised type as a 64-pixel file-type icon. The icon is chosen from
 * the MIME type detected from the safe name and up to 4096 leading bytes. The detected MIME type
 * name is kept for MimeTypeName, and double clicks open the supplement.
 */
#include "views/rUnknownPreview.h"

#include <QMimeDatabase>
#include <QVBoxLayout>

#include "views/uImage.h"
#include "views/uQtText.h"

namespace velnor {

namespace {
constexpr int kIconSize = 64;
}

// Falls back from the type's own theme icon to its generic theme icon and then to a bundled
// resource. mimeType is set even when the icon comes from a fallback.
QIcon FileTypeIcon(const QString& fileName, const QByteArray& head, QString* mimeType) {
  const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(fileName, head);
  if (mimeType) *mimeType = type.name();
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) {
    EnsureIconResources();
    icon = QIcon(QStringLiteral(":/icons/file-generic.svg"));
  }
  return icon;
}

TISDocUnknownPreview::TISDocUnknownPreview(QWidget* parent) : TISDocSupplementPreview(parent) {
  auto* layout = new QVBoxLayout(pnPreview());
  layout->setContentsMargins(0, 0, 0, 0);
  Image_ = new TISDocImage(pnPreview());
  Image_->setObjectName("Image");
  Image_->SetCenter(true);
  Image_->SetFrameWidth(0);
  layout->addWidget(Image_);
  connect(Image_, &TISDocImage::doubleClicked, this, [this] { ContentDoubleClicked(); });
}

void TISDocUnknownPreview::SupplementChanged() {
  // Cleared first, so a read that fails leaves no MIME type from the previous supplement.
  mimeType_.clear();
  // The type comes from the name and the first bytes; no copy on disk is needed for that.
  QByteArray bytes;
  if (!ReadForDisplay(Image_, bytes)) {
    Image_->SetPicture({});
    return;
  }
  // An empty safe name leaves the detection to the data alone.
  const QIcon icon = FileTypeIcon(Q(SafeSupplementName(Supplement()->FileName())), bytes.left(4096),
                                  &mimeType_);
  Image_->SetPicture(icon.pixmap(kIconSize, kIconSize));
  Image_->setToolTip(Tr("Dvojitým kliknutím otevřete přílohu v přiřazeném programu."));
  Image_->show();
}

}  // namespace velnor
