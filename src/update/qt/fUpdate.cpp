/*
 * Implements a three-page update wizard: an intro page with the offered version and description, a
 * download page, and a finish page that reports success or an error. SetUpdate must run before the
 * download page is entered, because StartDownload builds the install object from the context,
 * entry, dispatcher and UI stored there. The install object drives the wizard through its progress
 * and finished callbacks, and the download page's Next stays disabled until it reports finished.
 * Cancel and Finish pass through reject and accept: a running download is cancelled rather than
 * the wizard closed, and a finished one is handed to the install object's Finish.
 */
#include "update/qt/fUpdate.h"

#include <QAbstractButton>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWizardPage>
#include <algorithm>
#include <cassert>
#include <climits>
#include <functional>

#include "settings/qt/fISDOCCustomForm.h"
#include "views/uQtText.h"

namespace velnor {

namespace {

// A page whose Next button follows a condition of the wizard.
class TConditionPage : public QWizardPage {
 public:
  // QWizard asks isComplete when deciding whether Next is enabled, so the owner must emit
  // completeChanged whenever the condition may have changed.
  explicit TConditionPage(std::function<bool()> complete) : complete_(std::move(complete)) {}
  // An empty function makes the page always complete.
  bool isComplete() const override { return complete_ ? complete_() : true; }

 private:
  std::function<bool()> complete_;
};

// Every label gets an object name, and word wrap only when asked for.
QLabel* NewLabel(QWidget* parent, const char* name, bool wrap = false) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(wrap);
  return label;
}

// A bold, mouse-selectable label for a value beside its caption.
QLabel* NewValueLabel(QWidget* parent, const char* name) {
  QLabel* label = NewLabel(parent, name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

// Next, Finish and Cancel, used until a failed finish page swaps in kFinishOnly, which leaves
// Finish alone. A successful finish page restores this layout.
const QList<QWizard::WizardButton> kButtons = {QWizard::Stretch, QWizard::NextButton,
                                               QWizard::FinishButton, QWizard::CancelButton};
const QList<QWizard::WizardButton> kFinishOnly = {QWizard::Stretch, QWizard::FinishButton};

}  // namespace

// Builds all three pages with empty texts. TranslateTexts fills them, and SetUpdate calls it.
TVelnorUpdateForm::TVelnorUpdateForm(QWidget* parent) : QWizard(parent) {
  setObjectName("VelnorUpdateForm");
  setWizardStyle(QWizard::ModernStyle);
  setOption(QWizard::NoBackButtonOnStartPage);
  setOption(QWizard::NoBackButtonOnLastPage);
  setOption(QWizard::HaveHelpButton, false);
  setButtonLayout(kButtons);
  setMinimumSize(500, 380);
  resize(560, 420);

  auto* intro = new QWizardPage(this);
  intro->setObjectName("tsIntro");
  auto* introLayout = new QVBoxLayout(intro);
  lblIntro_ = NewLabel(intro, "lblIntro", true);
  introLayout->addWidget(lblIntro_);
  auto* versionRow = new QHBoxLayout;
  lblVersionCaption_ = NewLabel(intro, "lblVersionCaption");
  lblVersion_ = NewValueLabel(intro, "lblVersion");
  versionRow->addWidget(lblVersionCaption_);
  versionRow->addWidget(lblVersion_, 1);
  introLayout->addLayout(versionRow);
  lblDescriptionCaption_ = NewLabel(intro, "lblDescriptionCaption");
  introLayout->addWidget(lblDescriptionCaption_);
  memDescription_ = new QTextEdit(intro);
  memDescription_->setObjectName("memDescription");
  memDescription_->setReadOnly(true);
  memDescription_->setFrameShape(QFrame::NoFrame);
  memDescription_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memDescription_->viewport()->setAutoFillBackground(false);
  introLayout->addWidget(memDescription_, 1);
  lblClickNext_ = NewLabel(intro, "lblClickNext", true);
  introLayout->addWidget(lblClickNext_);
  setPage(PageIntro, intro);

  // Next on the download page is enabled only once an install object exists and has finished.
  // DownloadEnded emits completeChanged so the wizard asks again.
  auto* download = new TConditionPage([this] { return install_ && install_->Finished(); });
  download->setObjectName("tsDownload");
  auto* downloadLayout = new QVBoxLayout(download);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  lblSourceCaption_ = NewLabel(download, "lblSourceCaption");
  lblSource_ = NewValueLabel(download, "lblSource");
  lblSource_->setWordWrap(true);
  lblTargetCaption_ = NewLabel(download, "lblTargetCaption");
  lblTarget_ = NewValueLabel(download, "lblTarget");
  lblTarget_->setWordWrap(true);
  lblSizeCaption_ = NewLabel(download, "lblSizeCaption");
  lblSize_ = NewValueLabel(download, "lblSize");
  lblReceivedCaption_ = NewLabel(download, "lblReceivedCaption");
  lblReceived_ = NewValueLabel(download, "lblReceived");
  form->addRow(lblSourceCaption_, lblSource_);
  form->addRow(lblTargetCaption_, lblTarget_);
  form->addRow(lblSizeCaption_, lblSize_);
  form->addRow(lblReceivedCaption_, lblReceived_);
  downloadLayout->addLayout(form);
  downloadLayout->addSpacing(12);
  pbDownload_ = new QProgressBar(download);
  pbDownload_->setObjectName("pbDownload");
  pbDownload_->setTextVisible(true);
  downloadLayout->addWidget(pbDownload_);
  downloadLayout->addStretch(1);
  setPage(PageDownload, download);

  auto* finish = new QWizardPage(this);
  finish->setObjectName("tsFinish");
  auto* finishLayout = new QVBoxLayout(finish);
  lblFinish_ = NewLabel(finish, "lblFinish", true);
  finishLayout->addWidget(lblFinish_);
  finishLayout->addStretch(1);
  setPage(PageFinish, finish);
  setStartId(PageIntro);
}

TVelnorUpdateForm::~TVelnorUpdateForm() {
  // Stops and joins a download still under way before the pages go.
  install_.reset();
  // The placement is saved only when a store was set. Any exception is swallowed because it would
  // otherwise leave the destructor.
  if (storage_) {
    try {
      SaveFormPlacement(*storage_, "Form_" + S(objectName()), *this);
    } catch (...) {
      // A store that cannot be written must not take the wizard's owner down with it.
    }
  }
}

void TVelnorUpdateForm::SetUpdate(IISDocUpdateContextPtr context, IISDocUpdateInfoPtr update,
                                  IMainThreadDispatcherPtr dispatcher, IISDocUpdateUIPtr ui) {
  // The context and the entry are required; the dispatcher and UI are passed on to the install
  // object as given.
  assert(context && update && "the update wizard needs a context and an entry");
  context_ = std::move(context);
  update_ = std::move(update);
  dispatcher_ = std::move(dispatcher);
  ui_ = std::move(ui);
  lblVersion_->setText(Q(update_->GetVersion()));
  memDescription_->setPlainText(Q(update_->GetDescription()));
  // Runs after the fields are stored, so the texts reflect the entry.
  TranslateTexts();
}

void TVelnorUpdateForm::SetFormStorage(const FormStoragePtr& storage) {
  storage_ = storage;
  // Restores under "Form_" plus the object name, the same key the destructor saves to.
  if (storage_) RestoreFormPlacement(*storage_, "Form_" + S(objectName()), *this);
}

void TVelnorUpdateForm::TranslateTexts() {
  setWindowTitle(Tr("Aktualizace"));
  page(PageIntro)->setTitle(Tr("Úvod"));
  page(PageIntro)->setSubTitle(Tr("Tento průvodce provede aktualizaci programu na novější verzi"));
  page(PageDownload)->setTitle(Tr("Stažení"));
  page(PageDownload)->setSubTitle(Tr("Stáhne novou verzi programu"));
  // The finish page gets the error titles only when a download has finished and either failed or
  // been cancelled. Before any download it gets the normal titles.
  const bool failed = install_ && install_->Finished() && (install_->Failed() || install_->Cancelled());
  page(PageFinish)->setTitle(failed ? Tr("Chyba") : Tr("Dokončení"));
  page(PageFinish)->setSubTitle(failed ? Tr("Při aktualizaci došlo k chybě") : Tr("Dokončení aktualizace"));
  lblIntro_->setText(Tr("Je k dispozici nová verze programu."));
  lblVersionCaption_->setText(Tr("Verze:"));
  lblDescriptionCaption_->setText(Tr("Popis:"));
  lblClickNext_->setText(Tr("Pokud chcete provést aktualizaci, klikněte na tlačítko Dále."));
  lblSourceCaption_->setText(Tr("Zdroj:"));
  lblTargetCaption_->setText(Tr("Cíl:"));
  lblSizeCaption_->setText(Tr("Velikost:"));
  lblReceivedCaption_->setText(Tr("Staženo:"));
  // Before a download exists a default text is shown; after that, the install object's own finish
  // text.
  lblFinish_->setText(install_ ? Q(install_->FinishText())
                               : Tr("Po kliknutí na tlačítko Dokončit bude spuštěna instalace nové verze programu."));
  setButtonText(QWizard::NextButton, Tr("Dále"));
  setButtonText(QWizard::BackButton, Tr("Zpět"));
  setButtonText(QWizard::FinishButton, Tr("Dokončit"));
  UpdateButtons();
}

void TVelnorUpdateForm::UpdateButtons() {
  const bool running = install_ && install_->Running();
  // The Cancel button reads as an interruption only while the download runs. The text is refreshed
  // when the download starts and when it ends.
  setButtonText(QWizard::CancelButton, running ? Tr("Přerušit") : Tr("Storno"));
}

// Each of these queries is false, or an empty path, before a download has started.
bool TVelnorUpdateForm::Failed() const { return install_ && install_->Failed(); }
bool TVelnorUpdateForm::Cancelled() const { return install_ && install_->Cancelled(); }
bool TVelnorUpdateForm::Finished() const { return install_ && install_->Finished(); }
std::string TVelnorUpdateForm::InstallerPath() const { return install_ ? install_->InstallerPath() : ""; }
QString TVelnorUpdateForm::FinishText() const { return lblFinish_->text(); }

// QWizard calls this on entering a page. Entering the download page starts a new download, and
// entering the finish page settles its buttons and texts.
void TVelnorUpdateForm::initializePage(int id) {
  QWizard::initializePage(id);
  if (id == PageDownload) {
    StartDownload();
  } else if (id == PageFinish) {
    EnterFinishPage();
  }
}

void TVelnorUpdateForm::StartDownload() {
  // Assigning a new install object destroys any earlier one.
  install_ = std::make_unique<TISDocUpdateInstall>(context_, update_, dispatcher_, ui_);
  install_->SetOnProgress([this] { ShowProgress(); });
  install_->SetOnFinished([this] { DownloadEnded(); });
  const std::int64_t size = update_->GetSize();
  lblSource_->setText(Q(update_->GetURL()));
  lblSize_->setText(QString::number(size));
  lblReceived_->setText(QStringLiteral("0"));
  // The progress bar takes int, so the size is clamped to 0..INT_MAX. A zero or negative size
  // gives the range 0..0, and ShowProgress then leaves the bar untouched.
  pbDownload_->setRange(0, static_cast<int>(std::clamp<std::int64_t>(size, 0, INT_MAX)));
  pbDownload_->setValue(0);
  try {
    install_->StartDownload(targetDir_);
  } catch (const std::exception& error) {
    // No download to wait for (the address names no file): straight to the error page.
    lblTarget_->clear();
    install_.reset();
    lblFinish_->setText(Q(error.what()));
    // The queued call runs next() after the current page change has finished. Since install_ is
    // now null, EnterFinishPage treats the result as failed and keeps the error text set here.
    QMetaObject::invokeMethod(this, [this] { next(); }, Qt::QueuedConnection);
    return;
  }
  lblTarget_->setText(Q(install_->InstallerPath()));
  UpdateButtons();
}

void TVelnorUpdateForm::ShowProgress() {
  // Shows the raw received count. The bar moves only when it has a range, and it is capped at its
  // maximum when more arrives than was announced.
  const std::int64_t received = install_->Received();
  lblReceived_->setText(QString::number(received));
  if (pbDownload_->maximum() > 0)
    pbDownload_->setValue(static_cast<int>(std::min<std::int64_t>(received, pbDownload_->maximum())));
}

void TVelnorUpdateForm::DownloadEnded() {
  // Runs for a download that is done, failed or cancelled: it shows final progress, restores the
  // Cancel text and re-evaluates Next. It advances only if the download page is still current, and
  // emits downloadEnded afterwards.
  ShowProgress();
  UpdateButtons();
  emit page(PageDownload)->completeChanged();
  if (currentId() == PageDownload) next();
  emit downloadEnded();
}

void TVelnorUpdateForm::EnterFinishPage() {
  // No download runs on the finish page, so Cancel reads as a plain cancel.
  setButtonText(QWizard::CancelButton, Tr("Storno"));
  // Without an install object (the start failed), or after a failure or cancellation, the page
  // becomes an error page with Finish only.
  const bool failed = !install_ || install_->Failed() || install_->Cancelled();
  if (install_) lblFinish_->setText(Q(install_->FinishText()));
  setButtonLayout(failed ? kFinishOnly : kButtons);
  if (failed) {
    page(PageFinish)->setTitle(Tr("Chyba"));
    page(PageFinish)->setSubTitle(Tr("Při aktualizaci došlo k chybě"));
  }
}

void TVelnorUpdateForm::reject() {
  // While a download runs, Cancel only asks it to stop. The finished callback then moves the
  // wizard on.
  if (install_ && install_->Running()) {
    // The page changes when the download has stopped.
    install_->Cancel();
    return;
  }
  QWizard::reject();
}

void TVelnorUpdateForm::accept() {
  // When nothing was downloaded successfully, Finish simply closes the wizard.
  if (!install_ || !install_->Finished() || install_->Failed() || install_->Cancelled()) {
    QWizard::accept();
    return;
  }
  // The install object's Finish decides whether the wizard closes. On false the finish page is
  // refreshed with the install's current text and stays open.
  if (install_->Finish()) {
    QWizard::accept();
    return;
  }
  // The file changed since its check, or it cannot be started: say so and stay.
  EnterFinishPage();
}

}  // namespace velnor
