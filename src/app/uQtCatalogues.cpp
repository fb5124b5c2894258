#include "app/uQtCatalogues.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

namespace velnor {

namespace {

// Some of Qt's catalogues (Slovak) still file the standard buttons under the context they
// had before Qt 6 moved them to the platform theme: the theme's texts are looked up there.
class TStandardButtonFallback : public QTranslator {
 public:
  explicit TStandardButtonFallback(const QTranslator* catalogue) : catalogue_(catalogue) {}
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    const QByteArray name(context);
    if (name != "QPlatformTheme" && name != "QGnomeTheme") return {};
    for (const char* old : {"QDialogButtonBox", "QMessageBox"}) {
      const QString text = catalogue_->translate(old, sourceText, disambiguation, n);
      if (!text.isEmpty()) return text;
    }
    return {};
  }

 private:
  const QTranslator* catalogue_;
};

std::vector<std::unique_ptr<QTranslator>>& Installed() {
  static std::vector<std::unique_ptr<QTranslator>> translators;
  return translators;
}

}  // namespace

bool UseQtCatalogues(const std::string& code) {
  for (auto& translator : Installed()) QCoreApplication::removeTranslator(translator.get());
  Installed().clear();
  if (code.empty() || code == "en") return false;
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto catalogue = std::make_unique<QTranslator>();
  // "qt_<lang>" gathers the catalogues of every Qt module the language has.
  const QString language = QString::fromStdString(code);
  if (!catalogue->load(QLatin1String("qt_") + language, dir) &&
      !catalogue->load(QLatin1String("qtbase_") + language, dir))
    return false;
  // The translator installed last is asked first: the catalogue itself, then the fallback.
  auto fallback = std::make_unique<TStandardButtonFallback>(catalogue.get());
  QCoreApplication::installTranslator(fallback.get());
  QCoreApplication::installTranslator(catalogue.get());
  Installed().push_back(std::move(catalogue));
  Installed().push_back(std::move(fallback));
  return true;
}

}  // namespace velnor
