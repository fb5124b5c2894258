/*
 * A settings dialog with a page tree on the left that selects one of five stacked pages: language,
 * export, updates with proxy, print and advanced. The opener fills it through setters that write
 * straight into the controls, and enable rules then link controls on each page. On accept, proxy
 * values go to the update context, print values to the caller's options and the advanced checks to
 * the form storage. Each caption's text id is kept in captionIds_, so TranslateTexts can reword
 * the whole dialog when the language combo changes. Cancel restores the language that was active
 * when the dialog was shown.
 */
#include "settings/qt/fUpdateSettings.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "settings/uExportCommand.h"
#include "signature/uTrustedList.h"
#include "settings/uFunc.h"
#include "views/uQtText.h"

namespace velnor {

namespace {

// The order matches the pages added to pcPages and the items in tvPages, so each value is both a
// page index and a tree row.
enum TPage { pgLanguage, pgExport, pgUpdates, pgPrint, pgAdvanced };

// Page titles are in tree order; N_ marks the ids and Tr rewords them each time texts are
// translated.
const char* const kPageIds[] = {N_("Nastavení"), N_("Export"), N_("Aktualizace"), N_("Nastavení tisku"),
                                N_("Pokročilé nastavení")};
const char* const kLanguageIds[] = {N_("Čeština"), N_("Angličtina"), N_("Slovenština")};
// This index order is what the context stores as proxy type. Index 2 enables host and port, and
// index 1 or 2 enables user and password.
const char* const kProxyTypeIds[] = {N_("Přímé připojení"), N_("Použít nastavení systému"),
                                     N_("Vlastní nastavení")};
const char* const kOrientationIds[] = {N_("Na výšku"), N_("Na šířku")};

// Always two decimals: 5 becomes "5.00", matching the two decimals the margin validator allows.
QString Margin(double value) { return QString::number(value, 'f', 2); }

// Accepts a decimal comma as well as a point; an unreadable text keeps the old value.
double MarginValue(const QLineEdit* edit, double old) {
  bool ok = false;
  double value = QString(edit->text()).replace(',', '.').trimmed().toDouble(&ok);
  return ok ? value : old;
}

QPushButton* EllipsisButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton(QStringLiteral("..."), parent);
  button->setObjectName(name);
  button->setFixedWidth(32);
  return button;
}

// An edit with its "..." button, side by side.
QHBoxLayout* EditRow(QWidget* parent, const char* editName, QLineEdit*& edit, const char* buttonName,
                     QPushButton*& button) {
  auto* row = new QHBoxLayout;
  edit = new QLineEdit(parent);
  edit->setObjectName(editName);
  button = EllipsisButton(parent, buttonName);
  row->addWidget(edit, 1);
  row->addWidget(button);
  return row;
}

// Rebuilds the translated items while keeping the selected index. Signals are blocked so
// retranslating never fires cbbLangChange or the proxy rule, and an unset combo (index -1) stays
// unset.
void SetItems(QComboBox* combo, const char* const* ids, int count) {
  const int index = combo->currentIndex();
  const QSignalBlocker block(combo);
  combo->clear();
  for (int i = 0; i < count; ++i) combo->addItem(Tr(ids[i]));
  combo->setCurrentIndex(index);
}

}  // namespace

TISDocUpdateSettingsDlg::TISDocUpdateSettingsDlg(QWidget* parent) : TISDOCCustomForm(parent) {
  setObjectName("ISDocUpdateSettingsDlg");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Stored as members, so the buttons call whatever function is assigned here; these defaults open
  // the standard Qt dialogs.
  ChooseFolder = [this](const QString& start) {
    return QFileDialog::getExistingDirectory(this, Tr("Vyberte složku pro uložení dokumentu"), start);
  };
  ChooseFile = [this](const QString& start, const QString& filter) {
    return QFileDialog::getOpenFileName(this, QString(), start, filter);
  };
  CreatePages();
  // The items must exist before the indices below are set.
  SetItems(cbbLang, kLanguageIds, 3);
  SetItems(cbProxyType, kProxyTypeIds, 3);
  SetItems(cbPO_Orientation, kOrientationIds, 2);
  // The language combo is connected only after these defaults, so setting index 0 here does not
  // switch the program's language.
  cbbLang->setCurrentIndex(0);
  cbProxyType->setCurrentIndex(1);
  cbPO_Orientation->setCurrentIndex(0);
  TranslateTexts();
  resize(716, 436);
  setMinimumSize(600, 400);
  connect(cbbLang, &QComboBox::currentIndexChanged, this, &TISDocUpdateSettingsDlg::cbbLangChange);
}

TISDocUpdateSettingsDlg::~TISDocUpdateSettingsDlg() = default;

void TISDocUpdateSettingsDlg::CreatePages() {
  // Records the caption id for TranslateTexts and returns the widget with its own type, so it can
  // wrap any constructor call.
  auto captioned = [this](auto* widget, const char* id) {
    captionIds_[widget] = id;
    return widget;
  };
  auto label = [&](QWidget* parent, const char* id) { return captioned(new QLabel(parent), id); };

  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  layout->addLayout(body, 1);

  tvPages = new QTreeWidget(this);
  tvPages->setObjectName("tvPages");
  tvPages->setHeaderHidden(true);
  tvPages->setRootIsDecorated(false);
  tvPages->setFixedWidth(201);
  tvPages->setStyleSheet(QStringLiteral("QTreeWidget::item { padding: 3px 2px; }"));
  // Five empty items, one per page; their texts come from kPageIds in TranslateTexts.
  for (int i = 0; i < 5; ++i) tvPages->addTopLevelItem(new QTreeWidgetItem);
  connect(tvPages, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { SelectPage(tvPages->indexOfTopLevelItem(item)); });
  // Keyboard moves change the current item without a click, so both signals lead to SelectPage;
  // the null check covers a cleared tree.
  connect(tvPages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) SelectPage(tvPages->indexOfTopLevelItem(item));
  });
  body->addWidget(tvPages);

  pcPages = new QStackedWidget(this);
  pcPages->setObjectName("pcPages");
  body->addWidget(pcPages, 1);
  auto newPage = [this](const char* name) {
    auto* page = new QWidget(pcPages);
    page->setObjectName(name);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(8, 0, 0, 0);
    pcPages->addWidget(page);
    return pageLayout;
  };

  // Language.
  {
    QVBoxLayout* page = newPage("tsLanguage");
    gbLang = captioned(new QGroupBox(this), N_("Jazyk"));
    auto* box = new QVBoxLayout(gbLang);
    cbbLang = new QComboBox(gbLang);
    cbbLang->setObjectName("cbbLang");
    box->addWidget(cbbLang);
    page->addWidget(gbLang);
    page->addStretch();
  }

  // Export.
  {
    QVBoxLayout* page = newPage("tsExport");
    gbExportDir = captioned(new QGroupBox(this), N_("Složka pro uložení dokumentu"));
    auto* dirBox = new QVBoxLayout(gbExportDir);
    dirBox->addLayout(EditRow(gbExportDir, "edExportDir", edExportDir, "btnExportDir", btnExportDir));
    connect(btnExportDir, &QPushButton::clicked, this, &TISDocUpdateSettingsDlg::btnExportDirClick);
    chkShowMessAfterExport =
        captioned(new QCheckBox(gbExportDir), N_("Po uložení souboru zobrazovat informační hlášení"));
    chkShowMessAfterExport->setObjectName("chkShowMessAfterExport");
    dirBox->addWidget(chkShowMessAfterExport);
    page->addWidget(gbExportDir);

    gbExportCmd = captioned(new QGroupBox(this), N_("Příkaz pro export"));
    auto* cmdBox = new QVBoxLayout(gbExportCmd);
    cmdBox->addLayout(EditRow(gbExportCmd, "edExportCmd", edExportCmd, "btnExportCmd", btnExportCmd));
    connect(btnExportCmd, &QPushButton::clicked, this, &TISDocUpdateSettingsDlg::btnExportCmdClick);
    auto* defaultRow = new QHBoxLayout;
    btnExportCmdDefault = captioned(new QPushButton(gbExportCmd), N_("Vybrat výchozí nastavení"));
    btnExportCmdDefault->setObjectName("btnExportCmdDefault");
    connect(btnExportCmdDefault, &QPushButton::clicked, this,
            &TISDocUpdateSettingsDlg::btnExportCmdDefaultClick);
    defaultRow->addWidget(btnExportCmdDefault);
    defaultRow->addStretch();
    cmdBox->addLayout(defaultRow);
    cbExportCmdDefault = new QComboBox(gbExportCmd);
    cbExportCmdDefault->setObjectName("cbExportCmdDefault");
    cbExportCmdDefault->hide();
    cbExportCmdDefault->installEventFilter(this);
    // activated fires only on a user pick; either way the list is hidden and the default button
    // enabled again.
    connect(cbExportCmdDefault, &QComboBox::activated, this, [this](int index) {
      if (index >= 0) edExportCmd->setText(cbExportCmdDefault->itemText(index));
      HideExportCmdDefault();
    });
    cmdBox->addWidget(cbExportCmdDefault);
    page->addWidget(gbExportCmd);
    page->addStretch();
  }

  // Updates and proxy.
  {
    QVBoxLayout* page = newPage("tsUpdates");
    chkAutoActualize = captioned(new QCheckBox(this), N_("Automatické aktualizace"));
    chkAutoActualize->setObjectName("chkAutoActualize");
    page->addWidget(chkAutoActualize);
    chkFTPPassiveMode = captioned(new QCheckBox(this), N_("Pasivní režim FTP"));
    chkFTPPassiveMode->setObjectName("chkFTPPassiveMode");
    page->addWidget(chkFTPPassiveMode);
    lblProxy = label(this, N_("Nastavení proxy"));
    lblProxy->setObjectName("lblProxy");
    QFont bold = lblProxy->font();
    bold.setBold(true);
    lblProxy->setFont(bold);
    page->addSpacing(8);
    page->addWidget(lblProxy);
    auto* form = new QFormLayout;
    cbProxyType = new QComboBox(this);
    cbProxyType->setObjectName("cbProxyType");
    // Changing the proxy type re-runs the enable rule for the host, port, user and password
    // fields.
    connect(cbProxyType, &QComboBox::currentIndexChanged, this, &TISDocUpdateSettingsDlg::ApplyProxyTypeRule);
    form->addRow(label(this, N_("Typ proxy")), cbProxyType);
    auto edit = [this](const char* name) {
      auto* e = new QLineEdit(this);
      e->setObjectName(name);
      return e;
    };
    edProxyHost = edit("edProxyHost");
    edProxyPort = edit("edProxyPort");
    edProxyUser = edit("edProxyUser");
    edProxyPassword = edit("edProxyPassword");
    edProxyPassword->setEchoMode(QLineEdit::Password);
    form->addRow(label(this, N_("Server")), edProxyHost);
    form->addRow(label(this, N_("Port")), edProxyPort);
    form->addRow(label(this, N_("Uživatel")), edProxyUser);
    form->addRow(label(this, N_("Heslo")), edProxyPassword);
    page->addLayout(form);
    auto* buttons = new QHBoxLayout;
    btnReset = captioned(new QPushButton(this), N_("Původní nastavení"));
    btnReset->setObjectName("btnReset");
    // Reset re-reads the proxy fields from the update context and drops the edits made on this
    // page.
    connect(btnReset, &QPushButton::clicked, this, &TISDocUpdateSettingsDlg::LoadUpdatePage);
    btnCheckUpdate = captioned(new QPushButton(this), N_("Aktualizace"));
    btnCheckUpdate->setObjectName("btnCheckUpdate");
    connect(btnCheckUpdate, &QPushButton::clicked, this, &TISDocUpdateSettingsDlg::btnCheckUpdateClick);
    buttons->addWidget(btnReset);
    buttons->addStretch();
    buttons->addWidget(btnCheckUpdate);
    page->addLayout(buttons);
    page->addStretch();
  }

  // Print.
  {
    QVBoxLayout* page = newPage("tsPrint");
    auto* form = new QFormLayout;
    edPO_Header = new QLineEdit(this);
    edPO_Header->setObjectName("edPO_Header");
    edPO_Footer = new QLineEdit(this);
    edPO_Footer->setObjectName("edPO_Footer");
    cbPO_Orientation = new QComboBox(this);
    cbPO_Orientation->setObjectName("cbPO_Orientation");
    form->addRow(label(this, N_("Záhlaví")), edPO_Header);
    form->addRow(label(this, N_("Zápatí")), edPO_Footer);
    form->addRow(label(this, N_("Orientace")), cbPO_Orientation);
    page->addLayout(form);
    gbPO_Margins = captioned(new QGroupBox(this), N_("Okraje"));
    auto* margins = new QGridLayout(gbPO_Margins);
    // Up to 999.99: six characters, two decimals.
    auto* validator = new QRegularExpressionValidator(QRegularExpression(R"(\d{0,3}([.,]\d{0,2})?)"), this);
    auto margin = [&](const char* name, const char* id, int row, int column) {
      auto* e = new QLineEdit(gbPO_Margins);
      e->setObjectName(name);
      e->setMaxLength(6);
      e->setValidator(validator);
      e->setMaximumWidth(80);
      // Each margin takes two grid columns, label then edit; column 4 is stretched so the pairs
      // stay at the left.
      margins->addWidget(label(gbPO_Margins, id), row, column * 2);
      margins->addWidget(e, row, column * 2 + 1);
      return e;
    };
    edPO_Top = margin("edPO_Top", N_("Nahoře"), 0, 0);
    edPO_Bottom = margin("edPO_Bottom", N_("Dole"), 1, 0);
    edPO_Left = margin("edPO_Left", N_("Vlevo"), 0, 1);
    edPO_Right = margin("edPO_Right", N_("Vpravo"), 1, 1);
    margins->setColumnStretch(4, 1);
    page->addWidget(gbPO_Margins);
    chkPO_Default = captioned(new QCheckBox(this), N_("Výchozí nastavení"));
    chkPO_Default->setObjectName("chkPO_Default");
    connect(chkPO_Default, &QCheckBox::toggled, this, &TISDocUpdateSettingsDlg::ApplyPrintDefaultRule);
    page->addWidget(chkPO_Default);
    page->addStretch();
  }

  // Advanced.
  {
    QVBoxLayout* page = newPage("tsAdvanced");
    gbAdvanced = captioned(new QGroupBox(this), N_("Pokročilé nastavení"));
    auto* box = new QVBoxLayout(gbAdvanced);
    chkCRLCheckEnabled =
        captioned(new QCheckBox(gbAdvanced), N_("Stahovat a kontrolovat seznam odvolaných certifikátů"));
    chkCRLCheckEnabled->setObjectName("chkCRLCheckEnabled");
    box->addWidget(chkCRLCheckEnabled);
    chkAllowWriteErrorLog = captioned(new QCheckBox(gbAdvanced), N_("Zapisovat chybová hlášení do logu"));
    chkAllowWriteErrorLog->setObjectName("chkAllowWriteErrorLog");
    // Uses clicked rather than toggled, so only user clicks run the rule, not setChecked from
    // LoadSettings.
    connect(chkAllowWriteErrorLog, &QCheckBox::clicked, this, [this] { ApplyErrorLogRule(false); });
    box->addWidget(chkAllowWriteErrorLog);
    box->addWidget(label(gbAdvanced, N_("Cesta a název souboru (XML) pro zápis chybového logu")));
    box->addLayout(EditRow(gbAdvanced, "edAllowWriteErrorLog", edAllowWriteErrorLog, "btnAllowWriteErrorLog",
                           btnAllowWriteErrorLog));
    // The .xml extension is enforced when editing finishes, not on every keystroke.
    connect(edAllowWriteErrorLog, &QLineEdit::editingFinished, this,
            &TISDocUpdateSettingsDlg::ApplyErrorLogExtensionRule);
    connect(btnAllowWriteErrorLog, &QPushButton::clicked, this,
            &TISDocUpdateSettingsDlg::btnAllowWriteErrorLogClick);
    box->addWidget(label(gbAdvanced, N_("(pro výchozí hodnotu ponechte prázdné)")));
    auto* defaultRow = new QHBoxLayout;
    btnAllowWriteErrorLogDefault = captioned(new QPushButton(gbAdvanced), N_("Výchozí nastavení"));
    btnAllowWriteErrorLogDefault->setObjectName("btnAllowWriteErrorLogDefault");
    connect(btnAllowWriteErrorLogDefault, &QPushButton::clicked, this,
            &TISDocUpdateSettingsDlg::btnAllowWriteErrorLogDefaultClick);
    defaultRow->addStretch();
    defaultRow->addWidget(btnAllowWriteErrorLogDefault);
    box->addLayout(defaultRow);
    page->addWidget(gbAdvanced);

    gbTrustedLists = captioned(new QGroupBox(this), N_("Důvěryhodné seznamy EU"));
    auto* trust = new QVBoxLayout(gbTrustedLists);
    chkTrustedListsEnabled = captioned(
        new QCheckBox(gbTrustedLists),
        N_("Důvěřovat autoritám z důvěryhodných seznamů EU"));
    chkTrustedListsEnabled->setObjectName("chkTrustedListsEnabled");
    trust->addWidget(chkTrustedListsEnabled);
    lblTrustedListsState = new QLabel(gbTrustedLists);
    lblTrustedListsState->setObjectName("lblTrustedListsState");
    lblTrustedListsState->setWordWrap(true);
    lblTrustedListsState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    trust->addWidget(lblTrustedListsState);
    auto* refreshRow = new QHBoxLayout;
    btnTrustedListsRefresh = captioned(new QPushButton(gbTrustedLists), N_("Obnovit nyní"));
    btnTrustedListsRefresh->setObjectName("btnTrustedListsRefresh");
    connect(btnTrustedListsRefresh, &QPushButton::clicked, this,
            &TISDocUpdateSettingsDlg::btnTrustedListsRefreshClick);
    refreshRow->addStretch();
    refreshRow->addWidget(btnTrustedListsRefresh);
    trust->addLayout(refreshRow);
    page->addWidget(gbTrustedLists);
    page->addStretch();
  }

  // OK and Storno at the right end of the bottom panel.
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(8);
  bottom->addStretch();
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &TISDocUpdateSettingsDlg::accept);
  btnCancel = captioned(new QPushButton(this), N_("Storno"));
  btnCancel->setObjectName("btnCancel");
  connect(btnCancel, &QPushButton::clicked, this, &TISDocUpdateSettingsDlg::reject);
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  layout->addLayout(bottom);
}

// ---------------------------------------------------------------- filled by the opener

void TISDocUpdateSettingsDlg::SetUpdateContext(const IISDocUpdateContextPtr& context) {
  // Passing the same context again does nothing, so edits already on the page are not overwritten
  // by a reload.
  if (context == context_) return;
  context_ = context;
  LoadUpdatePage();
}

void TISDocUpdateSettingsDlg::SetLanguage(const std::string& code) {
  if (code == language_) return;
  language_ = code;
  const auto& languages = CFXLang::Languages();
  for (size_t i = 0; i < languages.size(); ++i) {
    // The code is matched case-insensitively against the language list. The signal block keeps
    // this from calling UseLanguage, and an unknown code leaves the combo as it is.
    if (QString::fromStdString(code).compare(QString::fromStdString(languages[i]), Qt::CaseInsensitive) == 0) {
      const QSignalBlocker block(cbbLang);
      cbbLang->setCurrentIndex(static_cast<int>(i));
    }
  }
}

void TISDocUpdateSettingsDlg::SetExportSettings(const std::string& dir, const std::string& command,
                                                bool showMessAfterExport) {
  edExportDir->setText(Q(dir));
  edExportCmd->setText(Q(command));
  chkShowMessAfterExport->setChecked(showMessAfterExport);
}

std::string TISDocUpdateSettingsDlg::ExportDir() const { return S(edExportDir->text()); }
std::string TISDocUpdateSettingsDlg::ExportCmd() const { return S(edExportCmd->text()); }
bool TISDocUpdateSettingsDlg::ShowMessAfterExport() const { return chkShowMessAfterExport->isChecked(); }

void TISDocUpdateSettingsDlg::SetAutoUpdate(bool value) { chkAutoActualize->setChecked(value); }
bool TISDocUpdateSettingsDlg::GetAutoUpdate() const { return chkAutoActualize->isChecked(); }

void TISDocUpdateSettingsDlg::SetPrintOptions(TDefaultPrintOptions* options) {
  // Passing the same options again does nothing, and null gives the dialog its own default
  // options, so accept always has somewhere to write.
  if (options && options == printOptions_) return;
  if (!options) {
    ownPrintOptions_ = std::make_unique<TDefaultPrintOptions>();
    options = ownPrintOptions_.get();
  }
  printOptions_ = options;
  ShowPrintOptions(*printOptions_);
}

void TISDocUpdateSettingsDlg::SetUpdateMode(int mode) {
  updateMode_ = mode;
  ApplyUpdateModeRule();
}

void TISDocUpdateSettingsDlg::SelectPage(int index) {
  // Out-of-range indices are ignored. The tree's signals are blocked so selecting its item does
  // not call SelectPage again.
  if (index < 0 || index >= pcPages->count()) return;
  pcPages->setCurrentIndex(index);
  const QSignalBlocker block(tvPages);
  tvPages->setCurrentItem(tvPages->topLevelItem(index));
}

// ---------------------------------------------------------------- updates page

void TISDocUpdateSettingsDlg::LoadUpdatePage() {
  if (!context_) return;
  chkFTPPassiveMode->setChecked(context_->GetFTPPassiveMode());
  // A stored type outside 0..2 is clamped, so 5 shows as 2.
  cbProxyType->setCurrentIndex(std::clamp(context_->GetProxyType(), 0, 2));
  edProxyHost->setText(Q(context_->GetProxyHost()));
  edProxyPort->setText(Q(context_->GetProxyPort()));
  edProxyUser->setText(Q(context_->GetProxyUser()));
  edProxyPassword->setText(Q(context_->GetProxyPassword()));
  // Called directly because setCurrentIndex emits no change when the index is already the same.
  ApplyProxyTypeRule();
}

void TISDocUpdateSettingsDlg::WriteUpdatePage() {
  if (!context_) return;
  context_->SetFTPPassiveMode(chkFTPPassiveMode->isChecked());
  context_->SetProxyType(cbProxyType->currentIndex());
  context_->SetProxyHost(S(edProxyHost->text()));
  context_->SetProxyPort(S(edProxyPort->text()));
  context_->SetProxyUser(S(edProxyUser->text()));
  context_->SetProxyPassword(S(edProxyPassword->text()));
}

void TISDocUpdateSettingsDlg::ApplyProxyTypeRule() {
  if (updateMode_ == 0) return;  // the whole page stays disabled
  const int type = cbProxyType->currentIndex();
  edProxyHost->setEnabled(type == 2);
  edProxyPort->setEnabled(type == 2);
  edProxyUser->setEnabled(type == 1 || type == 2);
  edProxyPassword->setEnabled(type == 1 || type == 2);
}

void TISDocUpdateSettingsDlg::ApplyUpdateModeRule() {
  QWidget* page = pcPages->widget(pgUpdates);
  // Mode 0 disables every control on the page. Otherwise all are enabled first and then narrowed:
  // auto-update for modes 1 and 3, the check button for modes 1 and 2, and the proxy fields by
  // type.
  for (QWidget* control : page->findChildren<QWidget*>()) control->setEnabled(updateMode_ != 0);
  if (updateMode_ == 0) return;
  chkAutoActualize->setEnabled(updateMode_ == 1 || updateMode_ == 3);
  btnCheckUpdate->setEnabled(updateMode_ == 1 || updateMode_ == 2);
  ApplyProxyTypeRule();
}

void TISDocUpdateSettingsDlg::btnCheckUpdateClick() {
  if (!OnCheckUpdate || (updateMode_ != 1 && updateMode_ != 2)) return;
  // The check runs with the proxy settings as edited here.
  WriteUpdatePage();
  // The context already holds the edited proxy values here and keeps them even if the dialog is
  // then cancelled.
  OnCheckUpdate();
}

// ---------------------------------------------------------------- print page

void TISDocUpdateSettingsDlg::ShowPrintOptions(const TDefaultPrintOptions& options) {
  // The Default box follows the options only before the first show and only for the dialog's own
  // options, so the temporary defaults from ApplyPrintDefaultRule never change it. The block stops
  // toggled from running the rule here.
  if (!shownOnce_ && &options == printOptions_) {
    const QSignalBlocker block(chkPO_Default);
    chkPO_Default->setChecked(options.Default);
  }
  edPO_Header->setText(Q(options.Header));
  edPO_Footer->setText(Q(options.Footer));
  cbPO_Orientation->setCurrentIndex(std::clamp(options.Orientation, 0, 1));
  edPO_Top->setText(Margin(options.Top));
  edPO_Bottom->setText(Margin(options.Bottom));
  edPO_Left->setText(Margin(options.Left));
  edPO_Right->setText(Margin(options.Right));
}

void TISDocUpdateSettingsDlg::ApplyPrintDefaultRule() {
  const bool useDefaults = chkPO_Default->isChecked();
  // When checked, default values are shown and every print field is greyed out; when unchecked,
  // the shown values stay and the fields are enabled again.
  if (useDefaults) ShowPrintOptions(TDefaultPrintOptions());
  for (QWidget* control : {static_cast<QWidget*>(edPO_Header), static_cast<QWidget*>(edPO_Footer),
                           static_cast<QWidget*>(cbPO_Orientation), static_cast<QWidget*>(edPO_Top),
                           static_cast<QWidget*>(edPO_Bottom), static_cast<QWidget*>(edPO_Left),
                           static_cast<QWidget*>(edPO_Right)})
    control->setEnabled(!useDefaults);
}

// ---------------------------------------------------------------- language and export

void TISDocUpdateSettingsDlg::cbbLangChange(int index) {
  const auto& languages = CFXLang::Languages();
  if (index < 0 || index >= static_cast<int>(languages.size())) return;
  language_ = languages[index];
  UseLanguage(language_);
  // The language is applied to the program at once; languageChanged_ lets reject put back the
  // language that was in use at show time.
  languageChanged_ = true;
  TranslateTexts();
  // The default footer is worded in the language.
  if (chkPO_Default->isChecked()) ApplyPrintDefaultRule();
}

void TISDocUpdateSettingsDlg::btnExportDirClick() {
  const QString dir = ChooseFolder(edExportDir->text());
  // A cancelled folder dialog returns an empty string and leaves the edit alone.
  if (!dir.isEmpty()) edExportDir->setText(dir);
}

void TISDocUpdateSettingsDlg::btnExportCmdClick() {
  const std::string previous = S(edExportCmd->text());
  // The file dialog opens at the program part of the current command; CommandForChosenProgram then
  // builds the new command from the old one and the chosen file.
  const TExportCommandParts parts = SplitExportCommand(previous);
  const QString file = ChooseFile(Q(parts.Program), QString());
  if (file.trimmed().isEmpty()) return;
  edExportCmd->setText(Q(CommandForChosenProgram(previous, S(file))));
}

void TISDocUpdateSettingsDlg::btnExportCmdDefaultClick() {
  btnExportCmdDefault->setEnabled(false);
  cbExportCmdDefault->clear();
  cbExportCmdDefault->addItem(Q(DefaultExportCommand()));
  // Index -1 leaves nothing selected, so the single default command must be picked, not just
  // shown; the button stays disabled until the list is hidden.
  cbExportCmdDefault->setCurrentIndex(-1);
  cbExportCmdDefault->show();
  cbExportCmdDefault->setFocus();
}

void TISDocUpdateSettingsDlg::HideExportCmdDefault() {
  cbExportCmdDefault->hide();
  btnExportCmdDefault->setEnabled(true);
}

// The popup list takes focus when it opens, so the view's visibility is checked to keep the combo
// from hiding while the user is choosing.
bool TISDocUpdateSettingsDlg::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the list without a choice puts the button back.
  if (watched == cbExportCmdDefault && event->type() == QEvent::FocusOut && cbExportCmdDefault->isVisible() &&
      !cbExportCmdDefault->view()->isVisible())
    HideExportCmdDefault();
  return TISDOCCustomForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- advanced page

QString TISDocUpdateSettingsDlg::WithXmlExtension(const QString& fileName) {
  const QString name = fileName.trimmed();
  if (name.isEmpty()) return name;
  const int slash = name.lastIndexOf('/');
  const int dot = name.lastIndexOf('.');
  // For example, "C:/logs/err.txt" has its dot after the last slash, so ".txt" is cut to give
  // "C:/logs/err.xml". "logs/.cfg" has the dot right after the slash, so ".xml" is appended to
  // give "logs/.cfg.xml". "A.XML" is kept as it is.
  if (dot > slash + 1 && name.mid(dot).compare(QStringLiteral(".xml"), Qt::CaseInsensitive) == 0) return name;
  return (dot > slash + 1 ? name.left(dot) : name) + QStringLiteral(".xml");
}

void TISDocUpdateSettingsDlg::ApplyErrorLogRule(bool anyPage) {
  // With anyPage false, the rule acts only while the Advanced page is current.
  if (!anyPage && pcPages->currentIndex() != pgAdvanced) return;
  const bool enabled = chkAllowWriteErrorLog->isChecked();
  edAllowWriteErrorLog->setEnabled(enabled);
  btnAllowWriteErrorLog->setEnabled(enabled);
}

void TISDocUpdateSettingsDlg::ApplyErrorLogExtensionRule() {
  const QString fixed = WithXmlExtension(edAllowWriteErrorLog->text());
  if (fixed != edAllowWriteErrorLog->text()) edAllowWriteErrorLog->setText(fixed);
}

void TISDocUpdateSettingsDlg::btnAllowWriteErrorLogClick() {
  const QString file = ChooseFile(edAllowWriteErrorLog->text().trimmed(), QStringLiteral("XML (*.xml)"));
  if (file.trimmed().isEmpty()) return;
  edAllowWriteErrorLog->setText(file.trimmed());
  ApplyErrorLogExtensionRule();
}

void TISDocUpdateSettingsDlg::btnAllowWriteErrorLogDefaultClick() {
  chkAllowWriteErrorLog->setChecked(true);
  // An empty file name stands for the default log location, and the rule is applied whatever page
  // is current.
  edAllowWriteErrorLog->clear();
  ApplyErrorLogRule(true);
}

// Runs from SetFormStorage, so the advanced checks show stored values as soon as storage is
// assigned.
void TISDocUpdateSettingsDlg::StorageAssigned() { LoadSettings(); }

void TISDocUpdateSettingsDlg::LoadSettings() {
  FormStorage* s = Storage().get();
  if (!s) return;
  // Keys missing from the storage default to checked and to an empty file name.
  chkCRLCheckEnabled->setChecked(s->ReadBoolean("CRLCheckEnabled", true));
  chkTrustedListsEnabled->setChecked(s->ReadBoolean("TrustedListsEnabled", true));
  chkAllowWriteErrorLog->setChecked(s->ReadBoolean("AllowWriteErrorLog", true));
  edAllowWriteErrorLog->setText(Q(s->ReadString("AllowWriteErrorLogFileName", "")));
}

void TISDocUpdateSettingsDlg::SaveSettings() {
  FormStorage* s = Storage().get();
  if (!s) return;
  s->WriteBoolean("CRLCheckEnabled", chkCRLCheckEnabled->isChecked());
  s->WriteBoolean("TrustedListsEnabled", chkTrustedListsEnabled->isChecked());
  s->WriteBoolean("AllowWriteErrorLog", chkAllowWriteErrorLog->isChecked());
  s->WriteString("AllowWriteErrorLogFileName", S(edAllowWriteErrorLog->text().trimmed()));
}

// ---------------------------------------------------------------- showing and closing

void TISDocUpdateSettingsDlg::TranslateTexts() {
  setWindowTitle(Tr("Nastavení"));
  for (auto& [widget, id] : captionIds_) {
    // Check boxes and push buttons are both QAbstractButtons and take text, while group boxes take
    // a title.
    if (auto* l = qobject_cast<QLabel*>(widget)) l->setText(Tr(id));
    else if (auto* b = qobject_cast<QAbstractButton*>(widget)) b->setText(Tr(id));
    else if (auto* g = qobject_cast<QGroupBox*>(widget)) g->setTitle(Tr(id));
  }
  for (int i = 0; i < tvPages->topLevelItemCount(); ++i) tvPages->topLevelItem(i)->setText(0, Tr(kPageIds[i]));
  SetItems(cbbLang, kLanguageIds, 3);
  SetItems(cbProxyType, kProxyTypeIds, 3);
  SetItems(cbPO_Orientation, kOrientationIds, 2);
  btnCheckUpdate->setToolTip(Tr("Zkontrolovat zda je k dispozici nová aktualizace."));
  // The state text is rebuilt from the current trust index each time texts are translated.
  ShowTrustedListsState();
}

void TISDocUpdateSettingsDlg::ShowTrustedListsState() {
  lblTrustedListsState->setText(Q(TrustedListsStateText(CurrentTrustIndex().get())));
}

void TISDocUpdateSettingsDlg::btnTrustedListsRefreshClick() {
  if (!OnRefreshTrustedLists) return;
  // The button stays disabled until the callback runs.
  btnTrustedListsRefresh->setEnabled(false);
  lblTrustedListsState->setText(Tr("Probíhá obnova důvěryhodných seznamů…"));
  // QPointer lets the callback detect that the dialog was destroyed before the refresh finished.
  QPointer<TISDocUpdateSettingsDlg> self(this);
  OnRefreshTrustedLists([self] {
    if (!self) return;
    self->btnTrustedListsRefresh->setEnabled(true);
    self->ShowTrustedListsState();
  });
}

void TISDocUpdateSettingsDlg::showEvent(QShowEvent* event) {
  // The base handler restores placement and translates once; the language is then recorded for
  // reject and the texts are translated again.
  TISDOCCustomForm::showEvent(event);
  openingLanguage_ = CurrentLanguage();
  TranslateTexts();
  // Buttons with no handler assigned are hidden, and this is checked on every show.
  btnCheckUpdate->setVisible(static_cast<bool>(OnCheckUpdate));
  btnTrustedListsRefresh->setVisible(static_cast<bool>(OnRefreshTrustedLists));
  // These steps run on the first show only. The print rule relies on chkPO_Default already set by
  // ShowPrintOptions, and the error log rule is applied regardless of the current page.
  if (!shownOnce_) {
    ApplyPrintDefaultRule();
    tvPages->setFocus();
    ApplyErrorLogRule(true);
    shownOnce_ = true;
  }
}

void TISDocUpdateSettingsDlg::accept() {
  const int index = cbbLang->currentIndex();
  // An index outside the language list leaves language_ unchanged.
  if (index >= 0 && index < static_cast<int>(CFXLang::Languages().size()))
    language_ = CFXLang::Languages()[index];
  WriteUpdatePage();
  if (printOptions_) {
    printOptions_->Default = chkPO_Default->isChecked();
    if (printOptions_->Default) {
      // With Default set, default values are stored; otherwise each field is read back, and an
      // unreadable margin keeps its previous value.
      printOptions_->SetDefaults();
    } else {
      printOptions_->Header = S(edPO_Header->text());
      printOptions_->Footer = S(edPO_Footer->text());
      printOptions_->Orientation = cbPO_Orientation->currentIndex();
      printOptions_->Top = MarginValue(edPO_Top, printOptions_->Top);
      printOptions_->Bottom = MarginValue(edPO_Bottom, printOptions_->Bottom);
      printOptions_->Left = MarginValue(edPO_Left, printOptions_->Left);
      printOptions_->Right = MarginValue(edPO_Right, printOptions_->Right);
    }
  }
  // Runs before SaveSettings so the stored log name ends in .xml even if editing never finished.
  ApplyErrorLogExtensionRule();
  SaveSettings();
  TISDOCCustomForm::accept();
}

void TISDocUpdateSettingsDlg::reject() {
  // The opening language is restored only if the combo changed the language and it now differs,
  // case-insensitively, from the one at show time.
  if (languageChanged_ && !openingLanguage_.empty() &&
      QString::fromStdString(language_).compare(QString::fromStdString(openingLanguage_), Qt::CaseInsensitive) != 0)
    UseLanguage(openingLanguage_);
  TISDOCCustomForm::reject();
}

}  // namespace velnor
