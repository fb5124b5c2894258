// velnor-thumbnailer -s SIZE INPUT OUTPUT: the file manager's picture of an invoice, a small
// card drawn from the checked document. A file that cannot be read gets no picture, and the
// process ends itself when the work takes longer than a document ever should.
#include <QGuiApplication>
#include <QSaveFile>
#include <QUrl>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "thumbnail/qt/uCardPainter.h"
#include "thumbnail/uInvoiceCard.h"

namespace {

// A hostile document (a bomb of entities, a huge archive entry) is stopped by the parsers'
// limits; whatever else holds up the work is stopped here.
constexpr unsigned kTimeLimitSeconds = 10;

int Usage() {
  std::cerr << "usage: velnor-thumbnailer [-s SIZE] INPUT OUTPUT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velnor;
  // The default action of the alarm ends the process: nothing half written stays behind.
  std::signal(SIGALRM, SIG_DFL);
  alarm(kTimeLimitSeconds);

  int size = 256;
  std::string input;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-s" || arg == "--size") && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || value < 16 || value > 1024) return Usage();
      size = static_cast<int>(value);
    } else if (input.empty()) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      return Usage();
    }
  }
  if (input.empty() || output.empty()) return Usage();
  // A file manager may hand over a URI; only local files are read.
  if (input.rfind("file://", 0) == 0) input = QUrl(QString::fromStdString(input)).toLocalFile().toStdString();

  SetMessageBoxHandler([](const std::string&) {});
  std::string language = "cs";
  try {
    language = CFXLang::DefaultLanguage();
  } catch (const std::exception&) {
  }
  UseLanguage(language);

  const std::optional<TInvoiceCard> card = ReadInvoiceCard(input);
  if (!card) return 1;

  // Drawing needs fonts but no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QImage image = PaintInvoiceCard(*card, size, QString::fromStdString(language));
  QSaveFile file(QString::fromStdString(output));
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) return 1;
  return 0;
}
