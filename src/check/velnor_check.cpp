// velnor-check: runs the viewer's document check on .isdoc/.isdocx files without a window.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "check/uCheckReport.h"
#include "check/uCheckSignatures.h"
#include "check/uDocumentCheck.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace fs = std::filesystem;
using namespace velnor;

namespace {

void PrintUsage(std::ostream& out) {
  out << "Usage: velnor-check [--json] [--lang cs|en|sk] [--no-crl] [--require-signature]\n"
         "                    [--trust-dir DIR]... [--refresh-trusted-lists | --trusted-lists DIR |\n"
         "                     --no-trusted-lists] [--recursive] PATH...\n"
         "\n"
         "Checks ISDOC invoices (.isdoc) and archives (.isdocx) as the viewer does when it\n"
         "opens them: version, schema and business rules, signatures with revocation lists,\n"
         "and the attachments of archives.\n"
         "\n"
         "  --json               one JSON array with an object per file\n"
         "  --lang CODE          language of the texts (default: the installation language)\n"
         "  --no-crl             do not download certificate revocation lists\n"
         "  --require-signature  an unsigned document counts as a finding\n"
         "  --trust-dir DIR      also trust the certificates (PEM or DER) in DIR\n"
         "  --refresh-trusted-lists  download the EU trusted lists into the cache first\n"
         "  --trusted-lists DIR  use the EU trusted lists saved in DIR (eu-lotl.xml and the\n"
         "                       national lists, named as in their addresses) for this run\n"
         "  --no-trusted-lists   do not trust authorities because of the EU trusted lists\n"
         "  --recursive          walk directories with all their subdirectories\n"
         "\n"
         "Exit status: 0 every file passed, 1 some file has findings,\n"
         "             2 usage error or no file could be read.\n";
}

bool HasDocumentExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".isdoc" || ext == ".isdocx";
}

// Files named directly are always checked; inside directories only .isdoc/.isdocx files.
// Directory links are not followed, so link loops end the walk instead of repeating it.
void CollectFiles(const std::string& arg, bool recursive, std::vector<std::string>& files) {
  std::error_code ec;
  if (!fs::is_directory(arg, ec)) {
    files.push_back(arg);
    return;
  }
  std::vector<std::string> found;
  auto take = [&](const fs::directory_entry& entry) {
    std::error_code e;
    if (entry.is_directory(e)) return;
    if (HasDocumentExtension(entry.path())) found.push_back(entry.path().string());
  };
  const auto options = fs::directory_options::skip_permission_denied;
  if (recursive) {
    fs::recursive_directory_iterator it(arg, options, ec), end;
    for (; !ec && it != end; it.increment(ec)) take(*it);
  } else {
    fs::directory_iterator it(arg, options, ec), end;
    for (; !ec && it != end; it.increment(ec)) take(*it);
  }
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  bool recursive = false;
  std::string language;
  CheckOptions options;
  std::vector<std::string> paths;
  SetMessageBoxHandler([](const std::string&) {});

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(std::cout);
      return 0;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--no-crl") {
      options.crlCheck = false;
    } else if (arg == "--require-signature") {
      options.requireSignature = true;
    } else if (arg == "--recursive") {
      recursive = true;
    } else if (arg == "--refresh-trusted-lists") {
      options.trustedLists = CheckOptions::TrustedLists::refresh;
    } else if (arg == "--no-trusted-lists") {
      options.trustedLists = CheckOptions::TrustedLists::off;
    } else if (arg == "--lang" || arg == "--trust-dir" || arg == "--trusted-lists") {
      if (i + 1 >= argc) {
        std::cerr << "velnor-check: " << arg << " needs a value\n";
        PrintUsage(std::cerr);
        return 2;
      }
      const std::string value = argv[++i];
      if (arg == "--lang") {
        if (!CFXLang::IsSupportedLanguage(value)) {
          std::cerr << "velnor-check: unknown language '" << value << "' (cs, en, sk)\n";
          return 2;
        }
        language = value;
      } else if (arg == "--trusted-lists") {
        options.trustedLists = CheckOptions::TrustedLists::folder;
        options.trustedListsDir = value;
      } else {
        options.trustDirs.push_back(value);
      }
    } else if (arg == "--") {
      for (++i; i < argc; ++i) paths.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "velnor-check: unknown option '" << arg << "'\n";
      PrintUsage(std::cerr);
      return 2;
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    PrintUsage(std::cerr);
    return 2;
  }
  if (language.empty()) {
    try {
      language = CFXLang::DefaultLanguage();
    } catch (const std::exception&) {
      language = "cs";
    }
  }
  UseLanguage(language);
  // Problems of the lists go to the error output: the report itself stays parseable.
  for (const auto& problem : PrepareTrustedLists(options)) std::cerr << "velnor-check: " << problem << "\n";

  std::vector<std::string> files;
  for (const auto& p : paths) CollectFiles(p, recursive, files);

  // Each report is written as soon as its document is checked and nothing of it is kept:
  // memory stays flat however long the batch.
  DocumentChecker checker(options);
  bool anyFindings = false;
  bool anyRead = false;
  if (json) std::cout << "[";
  for (size_t i = 0; i < files.size(); ++i) {
    const DocumentCheckResult result = checker.Check(files[i]);
    anyFindings = anyFindings || result.HasFindings(options.requireSignature);
    anyRead = anyRead || result.outcome != CheckOutcome::Unreadable;
    if (json)
      std::cout << (i ? ",\n" : "\n") << ReportJsonEntry(result) << std::flush;
    else
      std::cout << ReportText(result, options.requireSignature) << "\n" << std::flush;
  }
  if (json) std::cout << "\n]\n";
  if (!anyRead) return 2;
  return anyFindings ? 1 : 0;
}
