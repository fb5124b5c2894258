// velnor-check: runs the viewer's document check on .isdoc/.isdocx files without a window.
#include <sched.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "check/uCheckBatch.h"
#include "check/uCheckReport.h"
#include "check/uCheckSignatures.h"
#include "check/uDocumentCheck.h"
#include "settings/iVelnor.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace fs = std::filesystem;
using namespace velnor;

namespace {

// Help goes to standard output for --help, and to the error output for usage errors, so it never
// mixes into a report written to standard output.
void PrintUsage(std::ostream& out) {
  out << "Usage: velnor-check [--format text|json|jsonl|csv|junit] [--jobs N]\n"
         "                    [--lang cs|en|sk] [--no-crl] [--require-signature]\n"
         "                    [--require-trusted-signature]\n"
         "                    [--trust-dir DIR]... [--refresh-trusted-lists |\n"
         "                     --trusted-lists DIR | --no-trusted-lists] [--recursive]\n"
         "                    [--files-from FILE|- [-0]] [PATH...]\n"
         "\n"
         "Checks ISDOC invoices (.isdoc), archives (.isdocx) and ISDOC.PDF files (a PDF with\n"
         "the invoice embedded) as the viewer does when it opens them: version, schema and\n"
         "business rules, signatures with revocation lists, and the attachments. EN 16931\n"
         "invoices in UBL (Invoice, CreditNote) are checked against the EN 16931 business\n"
         "rules. In directories PDFs are taken when named *-isdoc.pdf or *.isdoc.pdf, and\n"
         ".xml files are taken too.\n"
         "\n"
         "  --format FORMAT      text (default); json: one JSON array with an object per\n"
         "                       file; jsonl: one JSON object per line, written as each\n"
         "                       file is done; csv: outcome, version, ID, worst signature\n"
         "                       and first finding per file; junit: a JUnit XML report\n"
         "  --json               the same as --format json\n"
         "  --jobs N             check N files at once (default: the usable cores);\n"
         "                       the report is the same for any N\n"
         "  --files-from FILE    also check the paths listed in FILE, one a line\n"
         "                       (- reads the list from standard input)\n"
         "  -0, --null           the list's paths end with NUL characters, not lines\n"
         "  --lang CODE          language of the texts (default: the installation language)\n"
         "  --no-crl             do not download certificate revocation lists\n"
         "  --require-signature  an unsigned document counts as a finding\n"
         "  --require-trusted-signature  a document passes only with a valid signature of a\n"
         "                       trusted signer (green) and no failing one (red)\n"
         "  --trust-dir DIR      also trust the certificates (PEM or DER) in DIR\n"
         "  --refresh-trusted-lists  download the EU trusted lists into the cache first\n"
         "  --trusted-lists DIR  use the EU trusted lists saved in DIR (eu-lotl.xml and the\n"
         "                       national lists, named as in their addresses) for this run\n"
         "  --no-trusted-lists   do not trust authorities because of the EU trusted lists\n"
         "  --recursive          walk directories with all their subdirectories\n"
         "  --version            print the program's version and exit\n"
         "\n"
         "Exit status: 0 every file passed, 1 some file has findings,\n"
         "             2 usage error or no file could be read.\n";
}

// ISDOC.PDF files are known by their names; other PDFs are checked only when named.
bool HasDocumentExtension(const fs::path& path) {
  // A lowercased copy of the name, so "A.ISDOC" and "b-ISDOC.PDF" match the same tails; the path
  // handed on keeps its case.
  std::string name = path.filename().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto endsWith = [&](const std::string& tail) {
    // The size test comes first: for "a.xml" (5 characters) and "-isdoc.pdf" (10), name.size() -
    // tail.size() would wrap around as an unsigned value.
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  };
  return endsWith(".isdoc") || endsWith(".isdocx") || endsWith("-isdoc.pdf") ||
         endsWith(".isdoc.pdf") || endsWith(".xml");
}

// Files named directly are always checked; inside directories only .isdoc/.isdocx files,
// ISDOC.PDF files (*-isdoc.pdf, *.isdoc.pdf) and .xml files (EN 16931 invoices).
// Directory links are not followed, so link loops end the walk instead of repeating it.
void CollectFiles(const std::string& arg, bool recursive, std::vector<std::string>& files) {
  std::error_code ec;
  // Anything that is not a directory is passed on unchanged and left to the check, including a
  // path that does not exist (is_directory then answers false and sets ec).
  if (!fs::is_directory(arg, ec)) {
    files.push_back(arg);
    return;
  }
  // Entries are gathered apart, so only this directory's files are sorted; paths given earlier
  // keep their order.
  std::vector<std::string> found;
  auto take = [&](const fs::directory_entry& entry) {
    std::error_code e;
    // Directories are skipped here; the recursive iterator descends into them itself.
    if (entry.is_directory(e)) return;
    if (HasDocumentExtension(entry.path())) found.push_back(entry.path().string());
  };
  // Without follow_directory_symlink, linked directories are not entered. skip_permission_denied
  // passes over an unreadable subdirectory instead of ending the walk.
  const auto options = fs::directory_options::skip_permission_denied;
  if (recursive) {
    fs::recursive_directory_iterator it(arg, options, ec), end;
    // The increment(ec) form ends the loop at the first error instead of throwing; the files found
    // up to then are still taken.
    for (; !ec && it != end; it.increment(ec)) take(*it);
  } else {
    fs::directory_iterator it(arg, options, ec), end;
    for (; !ec && it != end; it.increment(ec)) take(*it);
  }
  // Sorting makes the order independent of the order the file system lists entries in.
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
}

// The paths named on the command line, then those of the list, each directory walked as
// it comes; the list is read only as far as the batch has got.
class TPathList {
 public:
  // list is null without --files-from. The stream is not owned: main keeps it alive for the whole
  // batch.
  TPathList(std::vector<std::string> paths, std::istream* list, char separator, bool recursive)
      : args_(std::move(paths)), list_(list), separator_(separator), recursive_(recursive) {}

  // Takes the next argument, or once the arguments are used up the next list item, expands it with
  // CollectFiles, and loops again when that gives nothing (an empty directory). Returns false only
  // when both sources are exhausted.
  bool Next(std::string& path) {
    while (pending_.empty()) {
      std::string item;
      if (argIndex_ < args_.size()) {
        item = args_[argIndex_++];
      } else if (!list_ || !std::getline(*list_, item, separator_)) {
        return false;
      } else {
        // Lists written on Windows end their lines with CR LF.
        if (separator_ == '\n' && !item.empty() && item.back() == '\r') item.pop_back();
        // Blank list lines (a trailing newline, an empty line) are skipped; an empty command-line
        // argument is not.
        if (item.empty()) continue;
      }
      std::vector<std::string> files;
      CollectFiles(item, recursive_, files);
      // A deque, so taking from the front costs nothing per file.
      pending_.assign(files.begin(), files.end());
    }
    path = std::move(pending_.front());
    pending_.pop_front();
    return true;
  }

 private:
  std::vector<std::string> args_;
  size_t argIndex_ = 0;
  std::istream* list_;
  char separator_;
  bool recursive_;
  std::deque<std::string> pending_;
};

// The cores this process may run on (a container or taskset may allow fewer than the machine has).
unsigned UsableCores() {
  // With pid 0 the mask is the calling thread's. CPU_COUNT gives how many CPUs it may use, for
  // example 4 under a four-CPU taskset on a 64-core machine.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  // hardware_concurrency may return 0, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

// Returns 2, so that main can end with "return UsageError(...)".
int UsageError(const std::string& message) {
  std::cerr << "velnor-check: " << message << "\n";
  PrintUsage(std::cerr);
  return 2;
}

}  // namespace

// Options are read in one pass and each value is checked as it comes. Then the list is opened, the
// language chosen and the trusted lists prepared, and the batch runs. The exit status is 0 when
// every file passed, 1 when there are findings, 2 on a usage error or when nothing was read.
int main(int argc, char** argv) {
  ReportFormat format = ReportFormat::Text;
  bool recursive = false;
  bool nulSeparated = false;
  unsigned jobs = UsableCores();
  std::string language;
  std::string filesFrom;
  CheckOptions options;
  std::vector<std::string> paths;
  // The handler given here discards its text.
  SetMessageBoxHandler([](const std::string&) {});

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // --help and --version stop at once with status 0, wherever they stand among the other
    // options.
    if (arg == "--help" || arg == "-h") {
      PrintUsage(std::cout);
      return 0;
    } else if (arg == "--version") {
      std::cout << "velnor-check " << kProgramVersion << "\n";
      return 0;
    } else if (arg == "--json") {
      // --json and --format both just set format, so whichever comes last wins.
      format = ReportFormat::Json;
    } else if (arg == "--no-crl") {
      options.crlCheck = false;
    } else if (arg == "--require-signature") {
      options.requireSignature = true;
    } else if (arg == "--require-trusted-signature") {
      options.requireTrusted = true;
    } else if (arg == "--recursive") {
      recursive = true;
    } else if (arg == "-0" || arg == "--null") {
      nulSeparated = true;
    } else if (arg == "--refresh-trusted-lists") {
      // --refresh-trusted-lists, --no-trusted-lists and --trusted-lists DIR all set the same
      // field; the last one given wins.
      options.trustedLists = CheckOptions::TrustedLists::refresh;
    } else if (arg == "--no-trusted-lists") {
      options.trustedLists = CheckOptions::TrustedLists::off;
    } else if (arg == "--lang" || arg == "--trust-dir" || arg == "--format" || arg == "--jobs" ||
               arg == "--files-from" || arg == "--trusted-lists") {
      // Value options consume the next argument; one standing last with no value is a usage error.
      if (i + 1 >= argc) return UsageError(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--lang") {
        if (!CFXLang::IsSupportedLanguage(value)) {
          std::cerr << "velnor-check: unknown language '" << value << "' (cs, en, sk)\n";
          return 2;
        }
        language = value;
      } else if (arg == "--format") {
        if (!ParseReportFormat(value, format))
          return UsageError("unknown format '" + value + "' (text, json, jsonl, csv, junit)");
      } else if (arg == "--jobs") {
        // At most four digits, all of them digits, so std::stoi neither throws nor overflows. "0"
        // and "0000" fail the test for less than 1, "10000" fails the length test, and "12" gives
        // 12 jobs.
        if (value.empty() || value.size() > 4 ||
            value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1)
          return UsageError("--jobs needs a number from 1 to 9999");
        jobs = static_cast<unsigned>(std::stoi(value));
      } else if (arg == "--files-from") {
        filesFrom = value;
      } else if (arg == "--trusted-lists") {
        options.trustedLists = CheckOptions::TrustedLists::folder;
        options.trustedListsDir = value;
      } else {
        // The remaining value option is --trust-dir, which may repeat; each folder is appended.
        options.trustDirs.push_back(value);
      }
    } else if (arg == "--") {
      // After "--" every argument is a path, even one that begins with "-".
      for (++i; i < argc; ++i) paths.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + arg + "'");
    } else {
      paths.push_back(arg);
    }
  }
  // With neither paths nor a list there is nothing to check: the usage goes to the error output
  // and the status is 2.
  if (paths.empty() && filesFrom.empty()) {
    PrintUsage(std::cerr);
    return 2;
  }
  // -0 only describes the list's separator, so without a list it is a usage error.
  if (nulSeparated && filesFrom.empty()) return UsageError("-0 needs --files-from");
  std::ifstream listFile;
  std::istream* list = nullptr;
  if (filesFrom == "-") {
    list = &std::cin;
  } else if (!filesFrom.empty()) {
    // Opened in binary mode, so no line-ending translation happens; Next removes a trailing CR
    // itself.
    listFile.open(filesFrom, std::ios::binary);
    if (!listFile) {
      std::cerr << "velnor-check: cannot read the list '" << filesFrom << "'\n";
      return 2;
    }
    // listFile is declared in main's scope, so the stream outlives the TPathList that reads it.
    list = &listFile;
  }
  if (language.empty()) {
    try {
      // If the installation language cannot be found, Czech is used.
      language = CFXLang::DefaultLanguage();
    } catch (const std::exception&) {
      language = "cs";
    }
  }
  // Set before the trusted lists are prepared and before the batch runs, so their texts come in
  // the chosen language.
  UseLanguage(language);
  // Problems of the lists go to the error output: the report itself stays parseable.
  for (const auto& problem : PrepareTrustedLists(options))
    std::cerr << "velnor-check: " << problem << "\n";

  // NUL separates the list's paths with -0, a newline otherwise.
  TPathList source(paths, list, nulSeparated ? '\0' : '\n', recursive);
  DocumentChecker checker(options);
  TReportWriter writer(format, options.requireSignature, std::cout);
  // The batch pulls paths through this callback only as it needs them, so a long list or a list on
  // standard input is read as the batch advances.
  const BatchSummary summary =
      RunCheckBatch([&](std::string& path) { return source.Next(path); }, checker, writer, jobs);
  writer.Finish();
  // No readable file gives 2 even when some file also had findings.
  if (!summary.anyRead) return 2;
  return summary.anyFindings ? 1 : 0;
}
