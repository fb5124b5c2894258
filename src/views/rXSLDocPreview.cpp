/*
 * Shows the bound invoice as HTML made by an XSL view template, with the XML source and any
 * findings on further tabs of one tab widget. DocumentChanged drives each render: it reads
 * settings, hides the options panel, builds the HTML through BuildHtml and TransformDocument, sets
 * which tabs are shown, and may reopen the options panel. The options panel's controls mirror the
 * show flags, and ApplyOptions writes them back, saves them and renders again. The transform also
 * picks the payment code, kept in paymentCode_ for the context menu and SavePaymentCode. Printing
 * and PDF export hand the web view to the page printer with EffectivePrintOptions.
 */
#include "views/rXSLDocPreview.h"

#include "core/uPdfReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "core/XmlService.h"
#include "core/iISDoc.h"
#include "core/uExceptions.h"
#include "core/uXMLUtils.h"
#include "invoice/uPaymentCode.h"
#include "settings/qt/fShowMessageForm.h"
#include "settings/uFunc.h"
#include "views/rXmlTab.h"
#include "views/uPagePrinter.h"
#include "views/uQtText.h"
#include "views/uSavePath.h"
#include "views/uWebView.h"
#include "views/rSupplementInfoFrame.h"
#include "views/rSupplementPreview.h"

namespace velnor {

namespace fs = std::filesystem;

namespace {

// Least height in pixels of the options panel when shown; SetOptionsPanel takes the larger of this
// and the panel's size hint.
constexpr int kOptionsPanelHeight = 64;
// About 40 mm on paper: comfortably above the smallest size banking apps read.
constexpr int kPaymentQrPixels = 150;

// The last part of a name that may use either separator.
std::string FileNamePart(const std::string& name) {
  // Both separators are searched, so mixed paths work: "a/b\\c.xml" gives "c.xml", a name with no
  // separator comes back whole, and one ending in a separator gives an empty string.
  size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

// The HTML page is added to the tab widget before the XML page, so the rendered page is tab 0 and
// the XML tab follows it.
TISDocXSLDocumentPreview::TISDocXSLDocumentPreview(QWidget* parent)
    : TISDocCustomDocumentPreview(parent) {
  auto* outer = new QVBoxLayout(pnPreview());
  outer->setContentsMargins(0, 0, 0, 0);
  pgcPreview_ = new QTabWidget(pnPreview());
  pgcPreview_->setObjectName("pgcPreview");
  pgcPreview_->setDocumentMode(true);
  outer->addWidget(pgcPreview_);

  tabHtml_ = new QWidget();
  tabHtml_->setObjectName("tabHtml");
  auto* html = new QVBoxLayout(tabHtml_);
  html->setContentsMargins(0, 0, 0, 0);
  html->setSpacing(0);
  EmbeddedWB_ = TWebView::TakeSpare(tabHtml_);
  EmbeddedWB_->setObjectName("EmbeddedWB");
  html->addWidget(EmbeddedWB_, 1);

  pnHtmlBottom_ = new QFrame(tabHtml_);
  pnHtmlBottom_->setObjectName("pnHtmlBottom");
  pnHtmlBottom_->setFrameShape(QFrame::StyledPanel);
  auto* bottom = new QHBoxLayout(pnHtmlBottom_);
  bottom->setContentsMargins(8, 4, 8, 4);
  auto* checks = new QVBoxLayout();
  checks->setSpacing(2);
  chkXSLPreviewShowXMLTab_ = new QCheckBox(pnHtmlBottom_);
  chkXSLPreviewShowXMLTab_->setObjectName("chkXSLPreviewShowXMLTab");
  chkXSLPreviewShowRowRef_ = new QCheckBox(pnHtmlBottom_);
  chkXSLPreviewShowRowRef_->setObjectName("chkXSLPreviewShowRowRef");
  chkXSLPreviewShowUserExt_ = new QCheckBox(pnHtmlBottom_);
  chkXSLPreviewShowUserExt_->setObjectName("chkXSLPreviewShowUserExt");
  checks->addWidget(chkXSLPreviewShowXMLTab_);
  checks->addWidget(chkXSLPreviewShowRowRef_);
  checks->addWidget(chkXSLPreviewShowUserExt_);
  chkXSLPreviewShowPaymentQR_ = new QCheckBox(pnHtmlBottom_);
  chkXSLPreviewShowPaymentQR_->setObjectName("chkXSLPreviewShowPaymentQR");
  checks->addWidget(chkXSLPreviewShowPaymentQR_);
  auto* codeRow = new QHBoxLayout();
  lblXSLPreviewPaymentCode_ = new QLabel(pnHtmlBottom_);
  lblXSLPreviewPaymentCode_->setObjectName("lblXSLPreviewPaymentCode");
  cbXSLPreviewPaymentCode_ = new QComboBox(pnHtmlBottom_);
  cbXSLPreviewPaymentCode_->setObjectName("cbXSLPreviewPaymentCode");
  // Three empty items, one for each payment code choice 0 to 2 that LoadSettings accepts;
  // TranslateCaptions fills their texts. The item index is cast straight to TPaymentCodeChoice, so
  // the item order must follow the enum.
  cbXSLPreviewPaymentCode_->addItems({QString(), QString(), QString()});
  lblXSLPreviewPaymentCode_->setBuddy(cbXSLPreviewPaymentCode_);
  codeRow->addSpacing(20);
  codeRow->addWidget(lblXSLPreviewPaymentCode_);
  codeRow->addWidget(cbXSLPreviewPaymentCode_);
  codeRow->addStretch();
  checks->addLayout(codeRow);
  // The code box is usable only while the QR option is ticked; ShowOptions also sets this
  // directly, since toggled is not emitted when setChecked leaves the state unchanged.
  connect(chkXSLPreviewShowPaymentQR_, &QCheckBox::toggled, cbXSLPreviewPaymentCode_, &QWidget::setEnabled);
  bottom->addLayout(checks, 1);
  auto* buttons = new QVBoxLayout();
  btnXSLOptionsApply_ = new QPushButton(pnHtmlBottom_);
  btnXSLOptionsApply_->setObjectName("btnXSLOptionsApply");
  btnXSLOptionsHide_ = new QPushButton(pnHtmlBottom_);
  btnXSLOptionsHide_->setObjectName("btnXSLOptionsHide");
  buttons->addWidget(btnXSLOptionsApply_);
  buttons->addWidget(btnXSLOptionsHide_);
  buttons->addStretch();
  bottom->addLayout(buttons);
  html->addWidget(pnHtmlBottom_);
  // The panel starts hidden with zero height; DocumentChanged decides later whether to show it.
  SetOptionsPanel(0);
  connect(btnXSLOptionsApply_, &QPushButton::clicked, this, [this] { ApplyOptions(); });
  connect(btnXSLOptionsHide_, &QPushButton::clicked, this, [this] { SetOptionsPanel(0); });
  // The "save QR code" item is added only when the last transform produced a usable code, so the
  // menu never offers to save a code that is not on the page.
  EmbeddedWB_->SetMenuExtension([this](QMenu& menu) {
    if (!paymentCode_.Ok()) return;
    menu.addSeparator();
    menu.addAction(Tr("Uložit QR kód…"), this, [this] { SavePaymentCodeWithDialog(); });
  });

  // The XML tab is made when it is first needed; until then a stand-in holds its place.
  xmlStandIn_ = new QWidget();
  xmlStandIn_->setObjectName("tabXML");
  pgcPreview_->addTab(tabHtml_, QString());
  pgcPreview_->addTab(xmlStandIn_, QStringLiteral("XML"));
  // Switching tabs runs PagesChanged, which makes and fills the XML tab the first time its page is
  // shown.
  connect(pgcPreview_, &QTabWidget::currentChanged, this, [this](int index) { PagesChanged(index); });

  Constructed();
}

// The find history is handed back only when both the shared find list and the XML tab exist;
// SaveSettings then writes the options and the panel state.
TISDocXSLDocumentPreview::~TISDocXSLDocumentPreview() {
  if (findText_ && xmlTab_) xmlTab_->StoreFindList();
  SaveSettings();
}

// findText_ is kept so that an XML tab made later by XmlTab receives the same find list.
void TISDocXSLDocumentPreview::SetFindText(TISDocXMLPreviewFindText* findText) {
  findText_ = findText;
  if (xmlTab_) xmlTab_->SetFindText(findText);
}

// An empty supplement is stored and nothing else happens; otherwise the info frame is made once
// and, if it is a TISDocSupplementInfoFrame, given the supplement.
void TISDocXSLDocumentPreview::SetSupplement(const IISDocSupplementPtr& supplement) {
  supplement_ = supplement;
  if (!supplement_) return;
  if (!SupplementInfo()) CreateSupplementInfo();
  if (auto* info = qobject_cast<TISDocSupplementInfoFrame*>(SupplementInfo())) info->SetSupplement(supplement_);
}

// ------------------------------------------------------------------ rendering

std::string TISDocXSLDocumentPreview::BuildHtml() {
  // Needs a bound document. The template path is
  // TemplatesDir()/CurrentLanguage()/default-<version>.xsl, where the version comes from
  // ViewTemplateVersionFor applied to the document's version.
  const std::string version = ViewTemplateVersionFor(Document()->Version());
  const std::string file = "default-" + version + ".xsl";
  return TransformDocument(PathJoin(PathJoin(TemplatesDir(), CurrentLanguage()), file));
}

std::string TISDocXSLDocumentPreview::TransformDocument(const std::string& path) {
  // A missing template raises EVelnor naming the path rather than rendering an empty page.
  if (!fs::is_regular_file(path)) {
    throw EVelnor(FormatText(Translate("Soubor \"%s\" nebyl nalezen."), {path}));
  }
  auto sheet = xml::XsltTemplate::cachedFile(path);
  std::vector<std::pair<std::string, std::string>> params;
  if (showRowRef_) params.emplace_back("showrowreferences", "true");
  if (showUserExt_) params.emplace_back("showuserextensions", "true");
  // Cleared on every render so that paymentCode_ always describes the page just built; it stays
  // empty when the QR option is off or the code is withheld.
  paymentCode_ = {};
  // A withheld reason wins: no code is chosen, and the template receives the reason as the note in
  // place of the code.
  if (showPaymentQR_ && !paymentWithheld_.empty()) {
    params.emplace_back("paymentqrnote", paymentWithheld_);
  } else if (showPaymentQR_) {
    paymentCode_ = ChoosePaymentCode(*Document(), paymentCodeChoice_);
    // The kind parameter is passed for PAY by square even when the chosen code is not usable.
    if (paymentCode_.Kind == TPaymentCodeKind::PayBySquare) params.emplace_back("paymentqrkind", "paybysquare");
    if (paymentCode_.Ok()) {
      params.emplace_back("paymentqr", QrCodeSvg(paymentCode_.Text, kPaymentQrPixels));
    } else if (!paymentCode_.Quiet) {
      params.emplace_back("paymentqrnote", Translate(paymentCode_.Reason));
    }
  }
  std::string output;
  DOMDocument dom = Document()->XMLDocument();
  // With no DOM or a failed transform the result is an empty string, which DocumentChanged shows
  // as an empty page; no exception is raised for this case.
  if (!dom || !sheet->transform(*dom, params, output)) return {};
  return output;
}

void TISDocXSLDocumentPreview::DocumentChanged() {
  TISDocCustomDocumentPreview::DocumentChanged();
  LoadSettings();
  SetOptionsPanel(0);
  if (!Document()) {
    EmbeddedWB_->SetHtml(QByteArray());
    return;
  }
  // BuildHtml may throw EVelnor; the page and renderCount_ are then left as they were.
  std::string html = BuildHtml();
  ++renderCount_;
  EmbeddedWB_->SetHtml(QByteArray::fromStdString(html));

  // XmlPage returns whichever widget currently holds the XML tab's place, the real tab or
  // xmlStandIn_, so this works before and after the tab is made.
  const int xmlIndex = pgcPreview_->indexOf(XmlPage());
  pgcPreview_->setTabVisible(xmlIndex, showXMLTab_);
  // While the XML text is not loaded, each render lets the formatting wait message show once more.
  if (showXMLTab_ && !xmlLoaded_) formatMessageShown_ = false;
  // The errors tab is rebuilt only when the context holds at least one message.
  if (Context() && Context()->GetMessages() && Context()->GetMessages()->Count() > 0) {
    AddErrorsTab();
  }
  // Tab headers only when there is more than the page to choose from.
  int visible = 0;
  // Hidden tabs are not counted: the page plus a hidden XML tab makes 1 and hides the header bar,
  // while page, XML and errors make 3 and show it.
  for (int i = 0; i < pgcPreview_->count(); ++i) visible += pgcPreview_->isTabVisible(i) ? 1 : 0;
  pgcPreview_->tabBar()->setVisible(visible > 1);
  // Whenever a document is bound, the render ends on the HTML page; the currentChanged handler
  // this triggers returns at once for that page.
  pgcPreview_->setCurrentWidget(tabHtml_);
  // optionsPanelState_ is 0 when nothing was stored and 1 when the panel was open at the last
  // save, and both reopen it; 2, closed at the last save, keeps it hidden.
  if (optionsPanelState_ < 2) ShowOptions(true);
}

QWidget* TISDocXSLDocumentPreview::XmlPage() const {
  return xmlTab_ ? static_cast<QWidget*>(xmlTab_) : xmlStandIn_;
}

// The real tab takes the exact place of xmlStandIn_, keeping its visibility and whether it was
// current. Signals are blocked during the swap, since currentChanged would run PagesChanged, which
// calls XmlTab again before xmlTab_ is set.
TISDocXmlTab* TISDocXSLDocumentPreview::XmlTab() {
  if (xmlTab_) return xmlTab_;
  auto* tab = new TISDocXmlTab();
  tab->setObjectName("tabXML");
  // As the tab would have read and shown them when made with the preview.
  if (Storage()) tab->LoadSettings(*Storage(), 0);
  tab->SetFindText(findText_);
  tab->TranslateCaptions();
  const int index = pgcPreview_->indexOf(xmlStandIn_);
  const bool current = pgcPreview_->currentIndex() == index;
  const bool visible = pgcPreview_->isTabVisible(index);
  {
    const QSignalBlocker blocker(pgcPreview_);
    // After inserting before xmlStandIn_, xmlStandIn_ has moved to index + 1, which is the tab
    // removed next.
    pgcPreview_->insertTab(index, tab, QStringLiteral("XML"));
    pgcPreview_->setTabVisible(index, visible);
    pgcPreview_->removeTab(index + 1);
    if (current) pgcPreview_->setCurrentIndex(index);
  }
  // removeTab does not delete the page, so xmlStandIn_ is deleted here and cleared, after which
  // XmlPage returns xmlTab_.
  delete xmlStandIn_;
  xmlStandIn_ = nullptr;
  xmlTab_ = tab;
  return xmlTab_;
}

void TISDocXSLDocumentPreview::LoadXmlText() {
  // The text is formatted and loaded at most once; later calls do nothing.
  if (!Document() || xmlLoaded_) return;
  DOMDocument dom = Document()->XMLDocument();
  // With no DOM the editor receives the pretty print of an empty string.
  XmlTab()->LoadXmlText(Q(xml::PrettyPrint(dom ? dom->xml() : std::string())));
  xmlLoaded_ = true;
}

void TISDocXSLDocumentPreview::PagesChanged(int index) {
  // Only the XML page reacts; the HTML and errors pages pass through untouched.
  if (pgcPreview_->widget(index) != XmlPage()) return;
  XmlTab();
  if (!xmlLoaded_) {
    // Formatting a large source takes a moment: say so the first time.
    std::unique_ptr<QWidget> wait;
    if (!formatMessageShown_) {
      formatMessageShown_ = true;
      wait = ShowWaitMessage(window(), Translate("Prosím čekejte, probíhá formátování zdrojového XML."));
    }
    LoadXmlText();
  }
  // xmlTab_ is set at this point, because XmlTab() was called above.
  xmlTab_->FocusEditor();
}

// At most one errors tab exists: a previous one, found by object name from the end, is removed and
// deleted before a fresh page is appended, so repeated renders do not pile up tabs.
void TISDocXSLDocumentPreview::AddErrorsTab() {
  for (int i = pgcPreview_->count() - 1; i >= 0; --i) {
    QWidget* page = pgcPreview_->widget(i);
    if (page->objectName() == "tabErrors") {
      pgcPreview_->removeTab(i);
      delete page;
      break;
    }
  }
  auto* page = new QWidget();
  page->setObjectName("tabErrors");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  pgcPreview_->addTab(page, Tr("Chyby"));
  pgcPreview_->setTabVisible(pgcPreview_->indexOf(tabHtml_), true);
  // The context's messages fill the new page.
  if (Context() && Context()->GetMessages()) Context()->GetMessages()->ShowErrorPreviewIn(false, page);
}

// ------------------------------------------------------------------ options panel

bool TISDocXSLDocumentPreview::OptionsPanelVisible() const { return !pnHtmlBottom_->isHidden(); }

// Mode 0 hides the panel and gives it zero height; mode 1 shows it; any other mode changes
// nothing.
void TISDocXSLDocumentPreview::SetOptionsPanel(int mode) {
  if (mode == 0) {
    pnHtmlBottom_->setVisible(false);
    pnHtmlBottom_->setFixedHeight(0);
  } else if (mode == 1) {
    pnHtmlBottom_->setMinimumHeight(0);
    pnHtmlBottom_->setMaximumHeight(QWIDGETSIZE_MAX);
    // The panel gets its size hint when that is larger: a hint of 80 gives 80, a hint of 50 gives
    // kOptionsPanelHeight.
    pnHtmlBottom_->setFixedHeight(std::max(kOptionsPanelHeight, pnHtmlBottom_->sizeHint().height()));
    pnHtmlBottom_->setVisible(true);
  }
}

// Without force this acts as a toggle: an open panel is closed and nothing is reloaded. With
// force, or when closed, the controls are filled from the flags and the panel is shown on the HTML
// page.
void TISDocXSLDocumentPreview::ShowOptions(bool force) {
  if (!force && OptionsPanelVisible()) {
    SetOptionsPanel(0);
    return;
  }
  // The controls are filled after ReloadSettings(1, 0), from the flags as they then stand.
  ReloadSettings(1, 0);
  chkXSLPreviewShowXMLTab_->setChecked(showXMLTab_);
  chkXSLPreviewShowRowRef_->setChecked(showRowRef_);
  chkXSLPreviewShowUserExt_->setChecked(showUserExt_);
  chkXSLPreviewShowPaymentQR_->setChecked(showPaymentQR_);
  cbXSLPreviewPaymentCode_->setCurrentIndex(static_cast<int>(paymentCodeChoice_));
  // Set directly because the toggled connection does not fire when the checkbox already had this
  // state.
  cbXSLPreviewPaymentCode_->setEnabled(showPaymentQR_);
  SetOptionsPanel(1);
  pgcPreview_->setCurrentWidget(tabHtml_);
}

// True when any control differs from its flag after ReloadSettings(1, 0); ApplyOptions and
// RefreshIfOptionsChanged use it to skip needless renders.
bool TISDocXSLDocumentPreview::OptionsChanged() {
  ReloadSettings(1, 0);
  return chkXSLPreviewShowXMLTab_->isChecked() != showXMLTab_ ||
         chkXSLPreviewShowRowRef_->isChecked() != showRowRef_ ||
         chkXSLPreviewShowUserExt_->isChecked() != showUserExt_ ||
         chkXSLPreviewShowPaymentQR_->isChecked() != showPaymentQR_ ||
         cbXSLPreviewPaymentCode_->currentIndex() != static_cast<int>(paymentCodeChoice_);
}

void TISDocXSLDocumentPreview::ApplyOptions() {
  // Unchanged options do nothing, so optionsApplied_ is set only when an apply really changed
  // something.
  if (!OptionsChanged()) return;
  optionsApplied_ = true;
  showXMLTab_ = chkXSLPreviewShowXMLTab_->isChecked();
  showRowRef_ = chkXSLPreviewShowRowRef_->isChecked();
  showUserExt_ = chkXSLPreviewShowUserExt_->isChecked();
  showPaymentQR_ = chkXSLPreviewShowPaymentQR_->isChecked();
  // A combo index of -1, meaning no item, becomes choice 0.
  paymentCodeChoice_ = static_cast<TPaymentCodeChoice>(std::max(0, cbXSLPreviewPaymentCode_->currentIndex()));
  // Saving comes first because DocumentChanged calls LoadSettings, which reads the flags back from
  // storage and would otherwise bring back the old values.
  SaveSettings();
  // Under a nonzero level the XML tab's LoadSettings returns before reading, so its word wrap,
  // font and syntax are not reset by this render; the level goes back to 0 afterwards.
  SetSettingsLevel(1);
  DocumentChanged();
  SetSettingsLevel(0);
}

void TISDocXSLDocumentPreview::RefreshIfOptionsChanged(bool force) {
  // TranslateCaptions ends by rendering the bound document again, which is the refresh.
  if (force || OptionsChanged()) {
    SetSettingsLevel(1);
    TranslateCaptions();
    SetSettingsLevel(0);
  }
}

// ------------------------------------------------------------------ settings and captions

void TISDocXSLDocumentPreview::LoadSettings() {
  // Without storage the flags keep their current values.
  if (!Storage()) return;
  FormStorage& store = *Storage();
  if (ReadsGroup(1) && xmlTab_) xmlTab_->LoadSettings(store, SettingsLevel());
  if (ReadsGroup(2)) {
    showXMLTab_ = store.ReadBoolean("XSLPreviewShowXMLTab", true);
    showRowRef_ = store.ReadBoolean("XSLPreviewShowRowRef", false);
    showUserExt_ = store.ReadBoolean("XSLPreviewShowUserExt", true);
    showPaymentQR_ = store.ReadBoolean("XSLPreviewShowPaymentQR", true);
    const int choice = store.ReadInteger("XSLPreviewPaymentCode", 0);
    // Stored values outside 0 to 2 become Automatic: 5 gives Automatic, 2 gives choice 2.
    paymentCodeChoice_ = choice >= 0 && choice <= 2 ? static_cast<TPaymentCodeChoice>(choice)
                                                    : TPaymentCodeChoice::Automatic;
    optionsPanelState_ = store.ReadInteger("XSLPreviewShowOptions", 0);
  }
}

void TISDocXSLDocumentPreview::SaveSettings() {
  if (!Storage()) return;
  FormStorage& store = *Storage();
  if (xmlTab_) xmlTab_->SaveSettings(store);
  store.WriteBoolean("XSLPreviewShowXMLTab", showXMLTab_);
  store.WriteBoolean("XSLPreviewShowRowRef", showRowRef_);
  store.WriteBoolean("XSLPreviewShowUserExt", showUserExt_);
  store.WriteBoolean("XSLPreviewShowPaymentQR", showPaymentQR_);
  store.WriteInteger("XSLPreviewPaymentCode", static_cast<int>(paymentCodeChoice_));
  // Saving also records the panel state, 1 if open and 2 if closed, never 0, so after the first
  // save DocumentChanged reopens the panel only if it was open.
  optionsPanelState_ = OptionsPanelVisible() ? 1 : 2;
  store.WriteInteger("XSLPreviewShowOptions", optionsPanelState_);
}

void TISDocXSLDocumentPreview::TranslateCaptions() {
  TISDocCustomDocumentPreview::TranslateCaptions();
  pgcPreview_->setTabText(pgcPreview_->indexOf(tabHtml_), Tr("Náhled"));
  chkXSLPreviewShowXMLTab_->setText(Tr("Zobrazovat záložku s XML obsahem dokumentu"));
  chkXSLPreviewShowRowRef_->setText(Tr("Zobrazovat řádkové údaje připojených dokladů"));
  chkXSLPreviewShowUserExt_->setText(Tr("Zobrazovat uživatelské položky"));
  chkXSLPreviewShowPaymentQR_->setText(Tr("Zobrazovat QR kód pro platbu"));
  lblXSLPreviewPaymentCode_->setText(Tr("&Platební kód:"));
  cbXSLPreviewPaymentCode_->setItemText(0, Tr("automaticky"));
  cbXSLPreviewPaymentCode_->setItemText(1, Tr("QR Platba"));
  cbXSLPreviewPaymentCode_->setItemText(2, Tr("PAY by square"));
  btnXSLOptionsApply_->setText(Tr("Použít"));
  btnXSLOptionsApply_->setToolTip(Tr("Aktualizovat náhled"));
  btnXSLOptionsHide_->setText(Tr("Skrýt"));
  btnXSLOptionsHide_->setToolTip(Tr("Skrýt zobrazené volby"));
  if (xmlTab_) xmlTab_->TranslateCaptions();
  // The page is rendered again so that its template text matches the new language.
  if (Document()) DocumentChanged();
}

// ------------------------------------------------------------------ commands

void TISDocXSLDocumentPreview::PreviewKeyDown(QObject*, int& key, Qt::KeyboardModifiers shift) {
  // Keys reach the XML tab only while it exists and is the current page.
  if (xmlTab_ && pgcPreview_->currentWidget() == xmlTab_) xmlTab_->PreviewKeyDown(key, shift);
}

// With no options set, a default-constructed TDefaultPrintOptions is used; whenever the Default
// flag is set, SetDefaults fills it.
TDefaultPrintOptions TISDocXSLDocumentPreview::EffectivePrintOptions() const {
  TDefaultPrintOptions options;
  if (printOptions_) options = *printOptions_;
  if (options.Default) options.SetDefaults();
  return options;
}

void TISDocXSLDocumentPreview::Print() {
  PrintPageWithDialog(EmbeddedWB_, EffectivePrintOptions(), this);
}

void TISDocXSLDocumentPreview::PrintTo(std::shared_ptr<QPrinter> printer,
                                       std::function<void(bool)> done) {
  PrintPage(EmbeddedWB_, EffectivePrintOptions(), std::move(printer), std::move(done));
}

void TISDocXSLDocumentPreview::SaveAsPdf(const std::string& path, std::function<void(bool)> done) {
  // The PDF's title is the document's ID, or "Velnor" when no document is bound.
  SavePageAsPdf(EmbeddedWB_, EffectivePrintOptions(), path,
                Document() ? Q(Document()->ID()) : QStringLiteral("Velnor"), std::move(done));
}

void TISDocXSLDocumentPreview::SaveAsPdfAsPictures(const std::string& path, std::function<void(bool)> done) {
  // A high-resolution printer writing an A4 PDF file, passed to PrintTo so that the file follows
  // the same route as real printing.
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(Q(path));
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setDocName(Document() ? Q(Document()->ID()) : QStringLiteral("Velnor"));
  printer->setCreator(QStringLiteral("Velnor"));
  PrintTo(std::move(printer), std::move(done));
}

bool TISDocXSLDocumentPreview::SavePaymentCode(const std::string& path) {
  // Only the code currently on the page can be saved; the SVG is made again from its text at the
  // same size as on the page.
  if (!paymentCode_.Ok()) return false;
  const std::string svg = QrCodeSvg(paymentCode_.Text, kPaymentQrPixels);
  if (svg.empty()) return false;
  const QString name = Q(path);
  // The ".svg" test ignores case; the file gets an XML declaration and a closing newline, and
  // succeeds only if it opens, takes every byte and flushes.
  if (name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    QFile file(name);
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + QByteArray::fromStdString(svg) + "\n";
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size() && file.flush();
  }
  // Ten pixels a module: whole pixels keep the modules sharp for any reader.
  QSvgRenderer renderer(QByteArray::fromStdString(svg));
  if (!renderer.isValid()) return false;
  // The picture is ten times the SVG view box: a 33 by 33 box gives 330 by 330 pixels, filled
  // white first so that light areas stay white.
  QImage image(renderer.viewBox().size() * 10, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
  painter.end();
  // Any name not ending in ".svg" is written as PNG, whatever its extension.
  return image.save(name, "PNG");
}

void TISDocXSLDocumentPreview::SavePaymentCodeWithDialog() {
  if (!paymentCode_.Ok()) return;
  // The proposed name is the document ID with "/", "\" and ":" turned into "-", plus the code
  // kind: ID "A/7:1" gives "A-7-1-qrplatba.png", and an empty ID gives "platba-qrplatba.png".
  const bool square = paymentCode_.Kind == TPaymentCodeKind::PayBySquare;
  std::string base = Document() ? Document()->ID() : std::string();
  for (char& c : base)
    if (c == '/' || c == '\\' || c == ':') c = '-';
  const QString proposed = Q((base.empty() ? std::string("platba") : base) + (square ? "-paybysquare" : "-qrplatba") + ".png");
  QString selected;
  const QString chosen = QFileDialog::getSaveFileName(
      this, Tr("Uložit QR kód…"), proposed,
      Tr("Obrázek PNG") + " (*.png);;" + Tr("Obrázek SVG") + " (*.svg)", &selected);
  if (chosen.isEmpty()) return;
  QString path = chosen;
  // A name with neither extension gets the one of the filter chosen in the dialog, PNG unless the
  // SVG filter was picked.
  if (!path.endsWith(".png", Qt::CaseInsensitive) && !path.endsWith(".svg", Qt::CaseInsensitive))
    path += selected.contains("*.svg") ? ".svg" : ".png";
  // A failed write is reported in a message box; nothing is thrown.
  if (!SavePaymentCode(S(path)))
    QMessageBox::critical(this, Tr("Uložit QR kód…"), Q(Translate("QR kód se nepodařilo uložit:") + "\n" + S(path)));
}

// Without a supplement the name is empty. With extract false only the path is made and no file is
// written.
std::string TISDocXSLDocumentPreview::GetSupplementFileName(bool extract) {
  if (!supplement_) return {};
  // A file of our own whose name only ends in the declared one, left for the program it is
  // handed to: the declared name never chooses the path.
  const std::string path = NewSupplementCopyName(supplement_->FileName(), nullptr);
  if (extract) supplement_->SaveToFile(path, true);
  return path;
}

void TISDocXSLDocumentPreview::OpenSupplement() {
  if (!supplement_) return;
  OpenWithDesktop(this, GetSupplementFileName(true));
}

bool TISDocXSLDocumentPreview::CanSaveAs() {
  // Save is offered for a nested document, or when the bound document's file has a PDF extension.
  return supplement_ != nullptr || (Document() && HasPdfExtension(Document()->FileName()));
}

// Saves the bound document, not supplement_. The proposed name is its GetName, or a safe form of
// its DocumentFileName when that is empty, cut to the last path part.
void TISDocXSLDocumentPreview::SaveSupplement() {
  if (!Document()) return;
  // The invoice of an ISDOC.PDF is saved as the XML it embeds, under its embedded name.
  const QString proposed = Q(FileNamePart(
      Document()->GetName().empty() ? SafeSupplementName(Document()->DocumentFileName())
                                    : Document()->GetName()));
  const QString chosen =
      QFileDialog::getSaveFileName(this, Tr("Uložit přílohu"), DefaultSavePath(proposed));
  if (chosen.isEmpty()) return;
  const std::string target = S(chosen);
  const std::string source = Document()->FileName();
  // Sources whose extension is not ".isdocx" are written through the document's SaveToFile;
  // ".isdocx" files are copied byte for byte over any existing target.
  if (fs::path(source).extension().string() != ".isdocx") {
    Document()->SaveToFile(target, true);
    return;
  }
  std::error_code error;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
  // A failed copy throws EVelnor with the system's message.
  if (error) throw EVelnor(error.message());
}

}  // namespace velnor
