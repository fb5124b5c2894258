// The error-log report stylesheets buglog_<lang>.xsl on logs written in the layout of the
// message list (CRLF line ends, newest record first).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/XmlService.h"
#include "core/uXMLUtils.h"
#include "support/TestSupport.h"

namespace {

namespace xml = velnor::xml;
using velnor::test::LogFile;
using velnor::test::LogRecord;

// Uses EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
// value. On failure the returned HTML is whatever the transform produced, and the caller's checks
// then fail with it.
std::string Report(const std::string& lang, const std::string& log) {
  auto doc = xml::Document::create();
  EXPECT_TRUE(doc->loadXML(log)) << doc->parseError().reason;
  auto sheet = xml::XsltTemplate::compileFile(velnor::TemplatesDir() + "/buglog_" + lang + ".xsl");
  std::string html, error;
  EXPECT_TRUE(sheet->transform(*doc, {}, html, &error)) << error;
  return html;
}

// Counts non-overlapping matches, because the search resumes just past each match. For example,
// Count("aaaa", "aa") is 2. what must not be empty, since an empty pattern never moves pos
// forward.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos;
       pos = text.find(what, pos + what.size()))
    ++n;
  return n;
}

// The strings each language's stylesheet is expected to print, keyed by the code that picks
// buglog_<code>.xsl.
struct Language {
  std::string code, title, documentVersion, noRecords;
};

// Czech, English and Slovak are each run against the same log.
const std::vector<Language> kLanguages = {
    {"cs", "Protokol chyb", "Verze dokumentu", "Protokol neobsahuje žádné záznamy."},
    {"en", "Error log", "Document version", "The log holds no records."},
    {"sk", "Protokol chýb", "Verzia dokumentu", "Protokol neobsahuje žiadne záznamy."},
};

// The second record has an empty version, yet the "document version" label is still expected
// twice, once per record.
TEST(BuglogReport, TwoRecordsInEveryLanguage) {
  const std::string log = LogFile(
      LogRecord("13.12.2026 9:5:7", "C:\\Doklady\\faktura-0815.isdoc", "5.2",
                {"Při kontrole formální správnosti dokumentu 'FV-0815' byla zjištěna chyba.", "",
                 "Text chyby: ",
                 "/Invoice/InvoiceLines/InvoiceLine[3]: Řádek 3: částky nesedí {Invoice}."}) +
      LogRecord("1.2.2026 14:30:0", "/home/jana/zaloha.isdocx", "", {"Chyba na radku cislo 57"}));
  for (const auto& l : kLanguages) {
    SCOPED_TRACE(l.code);
    const std::string html = Report(l.code, log);
    EXPECT_NE(html.find("<html lang=\"" + l.code + "\">"), std::string::npos);
    EXPECT_EQ(Count(html, l.title), 2u) << "title and heading";
    EXPECT_EQ(Count(html, l.documentVersion), 2u) << "one row per record";
    EXPECT_EQ(Count(html, "class=\"record\""), 2u);
    // Program and supported versions, then each record's values and message lines.
    for (const std::string text :
         {"2.0.31", "5.3, 5.2.3, 5.2.2, 5.2.1, 5.2, 5.1, 5.0", "13.12.2026 9:5:7",
          "C:\\Doklady\\faktura-0815.isdoc", "<td>5.2</td>", "1.2.2026 14:30:0",
          "/home/jana/zaloha.isdocx", "Chyba na radku cislo 57",
          "/Invoice/InvoiceLines/InvoiceLine[3]: Řádek 3: částky nesedí {Invoice}."}) {
      EXPECT_NE(html.find(text), std::string::npos) << text;
    }
    // The first record has four lines, one of them empty, and the second has one, so 4 + 1 = 5
    // paragraphs.
    EXPECT_EQ(Count(html, "<p class=\"line"), 5u)
        << "one paragraph per message line, empty ones kept";
    // LogFile keeps the records in the order they are concatenated, so the first record must
    // appear first in the report.
    EXPECT_LT(html.find("faktura-0815"), html.find("zaloha.isdocx"))
        << "records keep the log's order";
    // Self-contained: nothing to run, nothing to fetch.
    for (const std::string banned : {"<script", "src=", "href=", "url(", "@import", "<link"}) {
      EXPECT_EQ(html.find(banned), std::string::npos) << banned;
    }
  }
}

// LogFile("") gives a log with no records. Each stylesheet must print its no-records sentence and
// must output no record block.
TEST(BuglogReport, EmptyLogSaysSo) {
  for (const auto& l : kLanguages) {
    const std::string html = Report(l.code, LogFile(""));
    EXPECT_NE(html.find(l.noRecords), std::string::npos) << l.code;
    EXPECT_EQ(Count(html, "class=\"record\""), 0u);
  }
}

}  // namespace
