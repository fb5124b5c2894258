#include "app/uQtCatalogues.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <vector>

namespace velnor {

namespace {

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
  const QString language = QString::fromStdString(code);
  bool loaded = false;
  // "qt_<lang>" gathers the catalogues of every Qt module the language has.
  for (const char* name : {"qt_", "qtbase_"}) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLatin1String(name) + language, dir)) continue;
    QCoreApplication::installTranslator(translator.get());
    Installed().push_back(std::move(translator));
    loaded = true;
    break;
  }
  return loaded;
}

}  // namespace velnor
