// The findings of the last failed document, rendered by the error-log template of the
// current language; printable, and savable as the log record.
#pragma once

#include <functional>
#include <memory>

#include "core/XmlService.h"
#include "core/uPrintOptions.h"
#include "views/rCustomPreview.h"

class QPrinter;

namespace velnor {

class TWebView;

class TISDocErrorPreview : public TISDocCustomPreview {
  Q_OBJECT

 public:
  explicit TISDocErrorPreview(QWidget* parent = nullptr);

  // Kept in upper case: "XML" or "HTML".
  void SetViewFormat(const std::string& format);
  const std::string& ViewFormat() const { return viewFormat_; }
  void RefreshView();
  std::string BuildHtml();
  // Throws EVelnor when the template is missing.
  std::string TransformXml(const std::string& stylesheet);
  virtual void SaveToFile();
  // Writes the record in the view format to the file (what the save dialog does on OK).
  void WriteTo(const std::string& fileName) const;
  std::string ProposedFileName() const;

  bool CanPrint() override { return true; }
  bool CanSaveAs() override { return true; }
  void Print() override;
  void SaveAs() override { SaveToFile(); }
  void PrintTo(std::shared_ptr<QPrinter> printer, std::function<void(bool)> done);

  const std::string& XmlText() const { return xmlText_; }
  TWebView* Browser() const { return EmbeddedWB_; }

 private:
  TDefaultPrintOptions EffectivePrintOptions() const;

  TWebView* EmbeddedWB_ = nullptr;
  std::string viewFormat_;
  std::string xmlText_;
  std::string htmlText_;
  xml::DocumentPtr errorDom_;
};

}  // namespace velnor
