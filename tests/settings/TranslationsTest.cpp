// Every message id the program passes to Translate must have an English and a Slovak text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

// The environment handed to posix_spawnp, so xgettext runs with the test's own PATH and locale
// settings.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Reads a PO file (or xgettext output) into id -> text. Fuzzy entries count as untranslated,
// as msgfmt leaves them out of the catalogue.
std::map<std::string, std::string> ParsePo(std::istream& in) {
  // Maps each id to its text; flush fills it, and the last text stored for an id replaces any
  // earlier one.
  std::map<std::string, std::string> entries;
  std::string id, text, line;
  // Points at the string that quoted continuation lines extend. It is null after msgid_plural or a
  // later plural msgstr, so those lines are dropped instead of being glued onto the id or the
  // text.
  std::string* target = nullptr;
  bool haveId = false, fuzzy = false, nextFuzzy = false;
  // Stores the pending entry and resets for the next one. An empty id (the PO header) is never
  // stored. A fuzzy entry is stored with empty text, so the test below reports it as missing.
  auto flush = [&] {
    if (haveId && !id.empty()) entries[id] = fuzzy ? std::string() : text;
    id.clear();
    text.clear();
    haveId = false;
    target = nullptr;
    fuzzy = nextFuzzy;
    nextFuzzy = false;
  };
  // Keeps what lies between the first and the last quote and resolves backslash escapes: \n, \t
  // and \r become control characters and any other escaped character stands for itself. For
  // example `"a \"b\""` gives `a "b"`.
  auto unquote = [](const std::string& s) {
    std::string out;
    size_t open = s.find('"'), close = s.rfind('"');
    for (size_t i = open + 1; i < close; ++i) {
      if (s[i] == '\\' && i + 1 < close) {
        char c = s[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  while (std::getline(in, line)) {
    // A "#," flag line naming fuzzy belongs to the entry that follows. Any pending entry is stored
    // first, so the flag never lands on it; the msgid branch then moves nextFuzzy into fuzzy.
    if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) {
      if (haveId) flush();
      nextFuzzy = true;
    } else if (line.rfind("msgid ", 0) == 0) {
      // A new msgid ends the previous entry. xgettext output has msgstr "" for every id, so ids
      // read from it come out with empty texts; only their keys are used.
      if (haveId) flush();
      fuzzy = nextFuzzy;
      nextFuzzy = false;
      haveId = true;
      id = unquote(line);
      target = &id;
    } else if (line.rfind("msgstr ", 0) == 0 || line.rfind("msgstr[0] ", 0) == 0) {
      text = unquote(line);
      target = &text;
    } else if (line.rfind("msgid_plural", 0) == 0 || line.rfind("msgstr[", 0) == 0) {
      target = nullptr;
    } else if (!line.empty() && line[0] == '"' && target) {
      *target += unquote(line);
    }
  }
  // Stores the last entry, which no following msgid or fuzzy flag has flushed.
  flush();
  return entries;
}

// EXPECT rather than ASSERT: an unreadable file records a failure, yields an empty map, and the
// test still checks the other files.
std::map<std::string, std::string> ReadPo(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  return ParsePo(in);
}

// Runs xgettext over the given files without a shell and returns what it printed.
std::string Extract(const std::vector<std::string>& files, bool& ok) {
  // The keywords name the calls whose first string argument xgettext collects. --no-location
  // leaves out file:line comments, and "-o -" prints to stdout, which is the pipe.
  std::vector<std::string> args = {"xgettext",
                                   "--keyword=Translate",
                                   "--keyword=Tr",
                                   "--keyword=N_",
                                   "--from-code=UTF-8",
                                   "--language=C++",
                                   "--no-location",
                                   "-o",
                                   "-"};
  args.insert(args.end(), files.begin(), files.end());
  std::vector<char*> argv;
  // argv points into the strings held by args, so args must stay alive until the spawn;
  // posix_spawnp also needs the trailing null.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  ok = false;
  // O_CLOEXEC closes both pipe ends in the child at exec; only the dup2 copy on stdout survives,
  // because dup2 does not carry the flag over.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  // It warns about every non-ASCII id, and all our ids are Czech.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "xgettext", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would never see end of file and the loop would
  // block after xgettext exits.
  close(pipeFds[1]);
  std::string output;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
    int status = 0;
    // Reaps the child. ok is true only for a normal exit with status 0; a spawn failure leaves it
    // false.
    waitpid(pid, &status, 0);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  close(pipeFds[0]);
  return output;
}

TEST(Translations, EveryMessageIdHasEnglishAndSlovakTexts) {
  const fs::path source = VELNOR_SOURCE_DIR;
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(source / "src")) {
    std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
  }
  // Sorting gives xgettext the same argument order on every run, whatever order the directory walk
  // yields.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  bool ok = false;
  std::istringstream extracted(Extract(files, ok));
  ASSERT_TRUE(ok) << "xgettext failed (is gettext installed?); run it by hand on src/ to see why";
  std::map<std::string, std::string> ids = ParsePo(extracted);
  // Guards against a vacuous pass: if the keywords stopped matching, an empty id map would make
  // every language look complete.
  ASSERT_TRUE(ids.count("Tučné")) << "extraction found none of the known ids";

  for (const char* lang : {"en", "sk"}) {
    // The catalogue is the header file plus every fragment in locale/<lang>/.
    std::map<std::string, std::string> catalogue = ReadPo((source / "locale" / (std::string(lang) + ".po")).string());
    for (const auto& part : fs::directory_iterator(source / "locale" / lang)) {
      if (part.path().extension() == ".po") catalogue.merge(ReadPo(part.path().string()));
    }
    std::string missing;
    for (const auto& [id, unused] : ids) {
      auto it = catalogue.find(id);
      // Empty text counts as missing. This covers msgstr "" as well as fuzzy entries, which
      // ParsePo stores as empty.
      if (it == catalogue.end() || it->second.empty()) missing += "\n  msgid \"" + id + "\"";
    }
    EXPECT_TRUE(missing.empty()) << "locale/" << lang << "/*.po lack a translation for:" << missing;
  }
}

TEST(Translations, PoReaderHandlesContinuationsEscapesAndFuzzy) {
  // The header's empty id is skipped, so three entries remain. The second entry's text is spread
  // over continuation lines, and the fuzzy entry's guess is discarded.
  std::istringstream po(
      "msgid \"\"\nmsgstr \"Header\\n\"\n\n"
      "msgid \"a \\\"b\\\"\"\nmsgstr \"\"\n\"x\"\n\"y\"\n\n"
      "#, fuzzy\nmsgid \"f\"\nmsgstr \"guess\"\n\n"
      "msgid \"e\"\nmsgstr \"\"\n");
  auto entries = ParsePo(po);
  EXPECT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries["a \"b\""], "xy");
  EXPECT_EQ(entries["f"], "");
  EXPECT_EQ(entries["e"], "");
}

}  // namespace
