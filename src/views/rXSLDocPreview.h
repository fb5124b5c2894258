// The document preview the user normally sees: the invoice rendered to HTML by the view
// template of the current language, its XML source on a second tab, the findings on a third.
#pragma once

#include <QPointer>
#include <memory>

#include "core/uPrintOptions.h"
#include "invoice/iISDocInvoice.h"
#include "invoice/uPayBySquare.h"
#include "views/rCustomDocPreview.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QPrinter;

namespace velnor {

class TWebView;
class TISDocXmlTab;
class TISDocXMLPreviewFindText;

class TISDocXSLDocumentPreview : public TISDocCustomDocumentPreview {
  Q_OBJECT

 public:
  explicit TISDocXSLDocumentPreview(QWidget* parent = nullptr);
  ~TISDocXSLDocumentPreview() override;

  // Not owned; none prints with fresh defaults.
  void SetPrintOptions(TDefaultPrintOptions* options) { printOptions_ = options; }
  void SetFindText(TISDocXMLPreviewFindText* findText);
  void SetSupplement(const IISDocSupplementPtr& supplement);
  const IISDocSupplementPtr& Supplement() const { return supplement_; }

  void ShowOptions(bool force);
  bool OptionsChanged();
  void ApplyOptions();
  void RefreshIfOptionsChanged(bool force);
  bool OptionsApplied() const { return optionsApplied_; }
  bool OptionsPanelVisible() const;

  // The HTML of the bound document; throws EVelnor when the template is missing.
  std::string BuildHtml();
  std::string TransformDocument(const std::string& path);
  void AddErrorsTab();

  void LoadSettings() override;
  void SaveSettings() override;
  void TranslateCaptions() override;
  void DocumentChanged() override;
  bool CanPrint() override { return true; }
  bool CanShowOptions() override { return true; }
  // A nested document, or the invoice embedded in an ISDOC.PDF.
  bool CanSaveAs() override;
  bool CanOpenAs() override { return supplement_ != nullptr; }
  bool HasSupplement() override { return supplement_ != nullptr; }
  void PreviewKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void Print() override;
  void SaveAs() override { SaveSupplement(); }
  void OpenAs() override { OpenSupplement(); }
  std::string GetSupplementFileName(bool extract) override;
  virtual void OpenSupplement();
  virtual void SaveSupplement();

  // Prints on the given printer without a dialog (tests, "print to file").
  void PrintTo(std::shared_ptr<QPrinter> printer, std::function<void(bool)> done);
  // The page as a PDF file with the print settings, without a dialog: the engine's PDF with
  // the header and footer laid over it.
  void SaveAsPdf(const std::string& path, std::function<void(bool)> done);
  // The same through the printer's picture path (each page a 300-dpi image): what printing
  // does, kept for comparison.
  void SaveAsPdfAsPictures(const std::string& path, std::function<void(bool)> done);
  // The options in force for printing (defaults applied when the Default flag is set).
  TDefaultPrintOptions EffectivePrintOptions() const;

  TWebView* Browser() const { return EmbeddedWB_; }
  QTabWidget* Pages() const { return pgcPreview_; }
  // The XML tab's page in the tab widget, made or not.
  QWidget* XmlPage() const;
  // Made on first use.
  TISDocXmlTab* XmlTab();
  bool ShowXMLTab() const { return showXMLTab_; }
  bool ShowRowRef() const { return showRowRef_; }
  bool ShowUserExt() const { return showUserExt_; }
  bool ShowPaymentQR() const { return showPaymentQR_; }
  // Which payment code the page shows: chosen by the invoice, or the one the user set.
  TPaymentCodeChoice PaymentCodeChoice() const { return paymentCodeChoice_; }
  // The payment code on the page now (none when the option is off or the data fails).
  const TPagePaymentCode& PaymentCode() const { return paymentCode_; }
  // Writes the code on the page as a PNG picture, or as SVG when the name ends in ".svg".
  bool SavePaymentCode(const std::string& path);
  // "Uložit QR kód…": asks for the file, then SavePaymentCode.
  void SavePaymentCodeWithDialog();
  // Set before the document: a failing signature leaves the payment details unproven, so the
  // page shows this reason in place of the payment QR code. Empty: the code is shown.
  void SetPaymentCodeWithheld(const std::string& reason) { paymentWithheld_ = reason; }
  bool XmlLoaded() const { return xmlLoaded_; }
  // How many times the page was built since the frame was made.
  int RenderCount() const { return renderCount_; }

 private:
  void SetOptionsPanel(int mode);
  void LoadXmlText();
  void PagesChanged(int index);

  QTabWidget* pgcPreview_ = nullptr;
  QWidget* tabHtml_ = nullptr;
  TWebView* EmbeddedWB_ = nullptr;
  QFrame* pnHtmlBottom_ = nullptr;
  QCheckBox* chkXSLPreviewShowXMLTab_ = nullptr;
  QCheckBox* chkXSLPreviewShowRowRef_ = nullptr;
  QCheckBox* chkXSLPreviewShowUserExt_ = nullptr;
  QCheckBox* chkXSLPreviewShowPaymentQR_ = nullptr;
  QLabel* lblXSLPreviewPaymentCode_ = nullptr;
  QComboBox* cbXSLPreviewPaymentCode_ = nullptr;
  QPushButton* btnXSLOptionsApply_ = nullptr;
  QPushButton* btnXSLOptionsHide_ = nullptr;
  TISDocXmlTab* xmlTab_ = nullptr;
  QWidget* xmlStandIn_ = nullptr;  // the XML tab's place until the tab is made

  TDefaultPrintOptions* printOptions_ = nullptr;
  IISDocSupplementPtr supplement_;
  TISDocXMLPreviewFindText* findText_ = nullptr;
  bool showXMLTab_ = true;
  bool showRowRef_ = false;
  bool showUserExt_ = true;
  bool showPaymentQR_ = true;
  TPaymentCodeChoice paymentCodeChoice_ = TPaymentCodeChoice::Automatic;
  TPagePaymentCode paymentCode_;
  std::string paymentWithheld_;
  int optionsPanelState_ = 0;
  bool optionsApplied_ = false;
  bool xmlLoaded_ = false;
  bool formatMessageShown_ = false;
  int renderCount_ = 0;
};

}  // namespace velnor
