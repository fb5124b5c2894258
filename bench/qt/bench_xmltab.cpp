// The XML tab against a bare plain-text editor on a generated 10,000-line invoice:
// time until the pretty-printed text is shown (and coloured), paging through the whole text,
// search next and previous over the whole text, the RTF of the whole text and a copy of it.
// CPU times of the process, best of a few runs. bench_xmltab [--screenshots DIR]
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTest>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <string>

#include "core/XmlService.h"
#include "support/InvoiceBuilder.h"
#include "views/logic/HighLightXML.h"
#include "views/rXmlTab.h"

using namespace velnor;

namespace {

double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + ts.tv_nsec * 1e-6;
}

// The process's CPU time of the body: on a machine shared with other work, wall time mostly
// measures the others.
double Ms(const std::function<void()>& body) {
  const double start = CpuMs();
  body();
  return CpuMs() - start;
}

double Best(int runs, const std::function<double()>& run) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, run());
  return best;
}

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Pages through the whole text, painting every page; the mean time per page.
double PageThrough(QPlainTextEdit* edit) {
  QScrollBar* bar = edit->verticalScrollBar();
  bar->setValue(0);
  int pages = 0;
  const double total = Ms([&] {
    while (bar->value() < bar->maximum()) {
      bar->setValue(bar->value() + bar->pageStep());
      edit->viewport()->repaint();
      ++pages;
    }
  });
  return pages ? total / pages : 0;
}

// For comparison: the usual way, a QSyntaxHighlighter over the same tokenizer, which colours
// every line of the document as soon as the text is set.
class TEagerHighlighter : public QSyntaxHighlighter {
 public:
  explicit TEagerHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    for (const TRtfColor& c : tokenizer_.Colors()) {
      QTextCharFormat format;
      format.setForeground(QColor(c.r, c.g, c.b));
      formats_.push_back(format);
    }
  }

 protected:
  void highlightBlock(const QString& text) override {
    const QByteArray line = text.toUtf8();
    tokenizer_.SetRange(previousBlockState() < 0 ? THighlightXML::rsText : previousBlockState());
    tokenizer_.SetLineView(std::string_view(line.constData(), line.size()), 0);
    while (!tokenizer_.GetEol()) {
      // ASCII test data: byte offsets are character offsets.
      const int index = tokenizer_.GetTokenKind();
      if (index > 0 && index <= static_cast<int>(formats_.size()))
        setFormat(static_cast<int>(tokenizer_.GetTokenPos()),
                  static_cast<int>(tokenizer_.GetTokenLength()), formats_[index - 1]);
      tokenizer_.Next();
    }
    setCurrentBlockState(tokenizer_.GetRange());
  }

 private:
  TISDocHighlightXML tokenizer_;
  std::vector<QTextCharFormat> formats_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString shots;
  for (int i = 1; i + 1 < argc; ++i)
    if (QString(argv[i]) == "--screenshots") shots = argv[i + 1];

  test::InvoiceSpec spec;
  spec.lines = 10000;
  const std::string xml = test::BuildInvoice(spec);
  std::string pretty;
  const double prettyMs = Best(3, [&] { return Ms([&] { pretty = xml::PrettyPrint(xml); }); });
  const QString text = QString::fromStdString(pretty);
  std::printf("invoice: %d lines, %zu bytes of XML, %lld lines and %zu bytes pretty-printed\n",
              spec.lines, xml.size(), static_cast<long long>(text.count(QLatin1Char('\n')) + 1),
              pretty.size());
  std::printf("pretty-print                         %9.1f ms\n", prettyMs);

  // Time until the text is shown: set and the first page painted, in a fresh widget that is
  // already on screen. Bare editor and XML tab take turns, so load on the machine hits both.
  auto messages = [](QMessageBox::Icon, const QString&, QMessageBox::StandardButtons) {
    return QMessageBox::No;
  };
  double bare = 1e30, coloured = 1e30, barePage = 1e30, tabPage = 1e30;
  for (int round = 0; round < 5; ++round) {
    {
      QPlainTextEdit edit;
      edit.resize(1000, 700);
      edit.setLineWrapMode(QPlainTextEdit::NoWrap);
      edit.setReadOnly(true);
      edit.show();
      (void)QTest::qWaitForWindowExposed(&edit);
      Settle();
      bare = std::min(bare, Ms([&] {
                        edit.setPlainText(text);
                        edit.viewport()->repaint();
                      }));
      if (round < 2) barePage = std::min(barePage, PageThrough(&edit));
    }
    {
      TISDocXmlTab fresh;
      fresh.resize(1000, 760);
      fresh.show();
      (void)QTest::qWaitForWindowExposed(&fresh);
      Settle();
      coloured = std::min(coloured, Ms([&] {
                            fresh.LoadXmlText(text);
                            fresh.Editor()->viewport()->repaint();
                          }));
      if (round < 2) tabPage = std::min(tabPage, PageThrough(fresh.Editor()));
    }
  }
  double eager = 1e30;
  for (int round = 0; round < 2; ++round) {
    QPlainTextEdit edit;
    edit.resize(1000, 700);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setReadOnly(true);
    TEagerHighlighter highlighter(edit.document());
    edit.show();
    (void)QTest::qWaitForWindowExposed(&edit);
    Settle();
    eager = std::min(eager, Ms([&] {
                       edit.setPlainText(text);
                       edit.viewport()->repaint();
                     }));
  }
  TISDocXmlTab tab;
  tab.resize(1000, 760);
  tab.SetMessageHandler(messages);
  tab.show();
  (void)QTest::qWaitForWindowExposed(&tab);
  tab.LoadXmlText(text);
  Settle();
  std::printf("bare editor: shown                   %9.1f ms\n", bare);
  std::printf("XML tab: shown and coloured          %9.1f ms   (x%.2f of the bare editor)\n",
              coloured, coloured / bare);
  std::printf("XML tab with pretty-printing         %9.1f ms   (x%.2f of the bare editor)\n",
              coloured + prettyMs, (coloured + prettyMs) / bare);
  std::printf("for comparison, QSyntaxHighlighter    %9.1f ms   (x%.2f of the bare editor)\n",
              eager, eager / bare);
  std::printf("paging, per page: bare %.2f ms, XML tab %.2f ms (colouring as it goes)\n",
              barePage, tabPage);

  auto* combo = tab.findChild<QComboBox*>("cbFindTextHistory");
  auto place = [&](int position) {
    QTextCursor c = tab.Editor()->textCursor();
    c.setPosition(position);
    tab.Editor()->setTextCursor(c);
  };
  // The last element of the document: next runs over the whole text.
  combo->setEditText("</Invoice>");
  const double next = Best(5, [&] {
    place(0);
    return Ms([&] { tab.FindInXml(1); });
  });
  combo->setEditText("<Description>");
  const int end = static_cast<int>(tab.Editor()->toPlainText().size());
  const double previous = Best(5, [&] {
    place(end);
    return Ms([&] { tab.FindInXml(-1); });
  });
  std::printf("search next to the end of the text   %9.2f ms\n", next);
  std::printf("search previous from the end         %9.2f ms   (10,000 earlier occurrences)\n",
              previous);

  const double rtfMs = Best(3, [&] {
    return Ms([&] {
      TISDocHighlightXML hl;
      hl.SetText(pretty);
      (void)hl.GetRtf();
    });
  });
  std::printf("RTF of the whole text                %9.1f ms\n", rtfMs);
  const double copyMs = Best(3, [&] {
    return Ms([&] {
      tab.Editor()->selectAll();
      tab.Editor()->copy();
    });
  });
  std::printf("copy of the whole text (RTF + plain) %9.1f ms\n", copyMs);

  if (!shots.isEmpty()) {
    QDir().mkpath(shots);
    place(0);
    tab.Editor()->verticalScrollBar()->setValue(0);
    tab.Editor()->viewport()->repaint();
    tab.grab().save(shots + "/xmltab-coloured.png");
    combo->setEditText(QString::fromUtf8("Zboží číslo 1717<"));
    place(0);
    tab.FindInXml(1);
    tab.Editor()->viewport()->repaint();
    tab.grab().save(shots + "/xmltab-search.png");
    tab.findChild<QCheckBox*>("chkXMLWordWrap")->setChecked(true);
    tab.resize(500, 760);
    Settle();
    tab.Editor()->verticalScrollBar()->setValue(0);
    tab.Editor()->viewport()->repaint();
    tab.grab().save(shots + "/xmltab-wrap.png");
    std::printf("screenshots in %s\n", qPrintable(shots));
  }
  return 0;
}
