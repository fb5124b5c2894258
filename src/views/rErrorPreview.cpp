/*
 * Shows the context's validation messages in an embedded web view, either as ready-made HTML or as
 * the XML log transformed through the log stylesheet. RefreshView fetches both texts and picks one
 * by viewFormat_. BuildHtml parses the XML into errorDom_, and TransformXml applies the stylesheet
 * to that tree. WriteTo saves the text that matches the format, and printing uses freshly made
 * default options.
 */
#include "views/rErrorPreview.h"

#include <QFileDialog>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/iISDoc.h"
#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "views/uPagePrinter.h"
#include "views/uQtText.h"
#include "views/uSavePath.h"
#include "views/uWebView.h"

namespace velnor {

TISDocErrorPreview::TISDocErrorPreview(QWidget* parent) : TISDocCustomPreview(parent) {
  auto* layout = new QVBoxLayout(pnPreview());
  layout->setContentsMargins(0, 0, 0, 0);
  EmbeddedWB_ = new TWebView(pnPreview());
  EmbeddedWB_->setObjectName("EmbeddedWB");
  layout->addWidget(EmbeddedWB_);
  Constructed();
}

void TISDocErrorPreview::SetViewFormat(const std::string& format) {
  viewFormat_ = format;
  // Upper-casing lets RefreshView, ProposedFileName and WriteTo compare against "XML" and "HTML"
  // exactly; "xml" becomes "XML".
  std::transform(viewFormat_.begin(), viewFormat_.end(), viewFormat_.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
}

void TISDocErrorPreview::RefreshView() {
  // Both texts are cleared first, so a missing context or message set shows an empty page rather
  // than the previous log.
  htmlText_.clear();
  xmlText_.clear();
  IISDocValidMessagesPtr messages = Context() ? Context()->GetMessages() : nullptr;
  if (messages) {
    messages->GetHTML(htmlText_);
    xmlText_ = messages->GetLastLogXML();
  }
  std::string html;
  // Any other format, including none, leaves html empty and blanks the view.
  if (viewFormat_ == "XML") {
    html = BuildHtml();
  } else if (viewFormat_ == "HTML") {
    html = htmlText_;
  }
  EmbeddedWB_->SetHtml(QByteArray::fromStdString(html));
}

std::string TISDocErrorPreview::BuildHtml() {
  errorDom_ = xml::Document::create();
  // Whitespace handling is set before loading so the parse keeps it as read.
  errorDom_->preserveWhiteSpace = true;
  errorDom_->loadXML(xmlText_);
  IISDocValidMessagesPtr messages = Context() ? Context()->GetMessages() : nullptr;
  return TransformXml(messages ? messages->GetLogStylesheet() : std::string());
}

std::string TISDocErrorPreview::TransformXml(const std::string& stylesheet) {
  // A missing stylesheet throws, while a failed parse or transform below only returns an empty
  // string.
  if (!std::filesystem::is_regular_file(stylesheet)) {
    throw EVelnor(FormatText(Translate("Soubor '%s' nebyl nalezen"), {stylesheet}));
  }
  auto sheet = xml::XsltTemplate::cachedFile(stylesheet);
  std::string output;
  if (!errorDom_ || !errorDom_->hasTree() || !sheet->transform(*errorDom_, {}, output)) return {};
  return output;
}

std::string TISDocErrorPreview::ProposedFileName() const {
  std::string name = "Velnor_chyby.";
  // Any other format yields a name that ends in a bare dot.
  if (viewFormat_ == "XML") name += "xml";
  if (viewFormat_ == "HTML") name += "html";
  return name;
}

void TISDocErrorPreview::WriteTo(const std::string& fileName) const {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  // The stream is checked on open and again after close, so a failed write or flush also throws.
  if (!out) throw EVelnor(FormatText(Translate("Do souboru \"%s\" nelze zapisovat."), {fileName}));
  // The record is UTF-8 already, as its declaration says.
  if (viewFormat_ == "XML") out << xmlText_;
  if (viewFormat_ == "HTML") out << htmlText_;
  out.close();
  if (!out) throw EVelnor(FormatText(Translate("Do souboru \"%s\" nelze zapisovat."), {fileName}));
}

void TISDocErrorPreview::SaveToFile() {
  const QString chosen = QFileDialog::getSaveFileName(this, Tr("Uložit"),
                                                      DefaultSavePath(Q(ProposedFileName())));
  // A cancelled dialog returns an empty string, and nothing is written.
  if (!chosen.isEmpty()) WriteTo(S(chosen));
}

TDefaultPrintOptions TISDocErrorPreview::EffectivePrintOptions() const {
  TDefaultPrintOptions options;  // this preview has none of its own: fresh defaults
  if (options.Default) options.SetDefaults();
  return options;
}

void TISDocErrorPreview::Print() { PrintPageWithDialog(EmbeddedWB_, EffectivePrintOptions(), this); }

void TISDocErrorPreview::PrintTo(std::shared_ptr<QPrinter> printer, std::function<void(bool)> done) {
  PrintPage(EmbeddedWB_, EffectivePrintOptions(), std::move(printer), std::move(done));
}

}  // namespace velnor
