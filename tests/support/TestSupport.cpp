/*
 * Implements the shared test helpers using POSIX calls, std::filesystem, libzip and OpenSSL.
 * Temporary storage is tied to object lifetimes: TempDir removes its whole folder tree, and
 * TestContext unlinks every name recorded in tempNames, when each is destroyed. ScopedEnv saves
 * one environment variable and restores it when the scope ends. The log builders write the exact
 * CRLF text layout that the report tests parse. WriteZip builds an archive entry by entry and
 * keeps its error handling in one place. RunProgram spawns a program and captures its standard
 * output in a private TempDir.
 */
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Declared here so posix_spawn can hand the test's own environment to the child.
extern char** environ;

namespace velnor::test {

namespace fs = std::filesystem;

namespace {

// Uses $TMPDIR only when it is set and non-empty, so TMPDIR="" still gives "/tmp".
std::string SystemTempDir() {
  const char* dir = getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

}  // namespace

// mkdtemp rewrites the six X's in place, which is why the pattern's own buffer is passed and
// copied into path_ only after it succeeds.
TempDir::TempDir() {
  std::string pattern = SystemTempDir() + "/velnor-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

// The error_code overload keeps the destructor from throwing when the folder is already gone or
// cannot be fully removed.
TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Plain string joining: nothing is checked or created, so a name may contain subfolders or not
// exist yet.
std::string TempDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

// Throws std::filesystem::filesystem_error if the folder cannot be opened, because the overload
// without an error_code is used.
std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no defined order, so sorting makes the result comparable with a fixed
  // expected list.
  std::sort(names.begin(), names.end());
  return names;
}

// The constructor is private, so this is the only way to make a context, and it uses new because
// make_shared cannot reach a private constructor. The message list gets a non-owning pointer to
// the context, which stays valid only while the context itself lives.
std::shared_ptr<TestContext> TestContext::Create() {
  std::shared_ptr<TestContext> context(new TestContext);
  // Aliasing with an empty owner: the list sees the context but does not keep it alive.
  context->messages =
      std::make_shared<TISDocValidMessages>(IVelnorContextPtr(IVelnorContextPtr(), context.get()));
  return context;
}

// Unlinks both the mkstemp name and any name with an extension. The latter exists only if a caller
// created it, and a failed unlink is ignored.
TestContext::~TestContext() {
  for (const std::string& name : tempNames) unlink(name.c_str());
}

// Example: with tempFolder empty, TMPDIR unset and extension "xml", mkstemp creates
// /tmp/~ISab12Cd, and the call returns /tmp/~ISab12Cd.xml. Both names are recorded, but only the
// first is created on disk. An extension that already starts with '.' is appended as it is.
std::string TestContext::NewTempFileName(const std::string& extension) {
  std::string name = (tempFolder.empty() ? SystemTempDir() : tempFolder) + "/~ISXXXXXX";
  // mkstemp creates the file exclusively and opens it. Only the name is needed, so the descriptor
  // is closed at once.
  const int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  tempNames.push_back(name);
  if (!extension.empty()) {
    name += extension[0] == '.' ? extension : "." + extension;
    tempNames.push_back(name);
  }
  return name;
}

// Filters tempNames in recording order. A name carrying an extension appears only if something
// created that file.
std::vector<std::string> TestContext::ExistingTempFiles() const {
  std::vector<std::string> existing;
  for (const std::string& name : tempNames) {
    if (FileExists(name)) existing.push_back(name);
  }
  return existing;
}

// Keeps a separate flag for whether the variable existed, because a variable set to "" must be
// restored as set, not removed.
ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
  if (const char* old = getenv(name.c_str())) {
    hadOld_ = true;
    old_ = old;
  }
  setenv(name.c_str(), value.c_str(), 1);
}

// Puts back the saved value, or removes the variable if it did not exist when the object was made.
ScopedEnv::~ScopedEnv() {
  if (hadOld_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// Returns "" when the variable is unset or empty, or when the isdoc-data subfolder is not a
// directory. The error_code overload turns a permission error into "" as well.
std::string SharedDataDir() {
  const char* shared = getenv("VELNOR_SHARED_DIR");
  if (!shared || !*shared) return {};
  const std::string dir = std::string(shared) + "/isdoc-data";
  std::error_code ec;
  return fs::is_directory(dir, ec) ? dir : std::string();
}

// The source path comes from the compile-time VELNOR_SOURCE_DIR. ReadFile or WriteFile throws if
// the schema is missing or the target folder cannot be written.
void CopyManifestSchema(const std::string& templatesDir) {
  WriteFile(templatesDir + "/isdoc-manifest.xsd",
            ReadFile(std::string(VELNOR_SOURCE_DIR) + "/templates/static/isdoc-manifest.xsd"));
}

// The stream state is checked after close(), so a failure while flushing on close is reported too.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The extra parentheses around the first iterator keep the line from parsing as a function
// declaration.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The program and supported version strings are fixed and match LogFile's attributes. Values are
// inserted without XML escaping, so callers pass text without '<' or '&'. An empty line becomes an
// empty <Text></Text>.
std::string LogRecord(const std::string& date, const std::string& document,
                      const std::string& version, const std::vector<std::string>& lines) {
  std::string r = "<Bug>\r\n<Date>" + date + "</Date>\r\n<ISDOCVersion>2.0.31</ISDOCVersion>\r\n" +
                  "<SupportedVersion>6.0.2, 6.0.1, 6.0, 5.3.1, 5.3, 5.2.3, 5.2.2, 5.2.1, 5.2, 5.1, "
                  "5.0</SupportedVersion>\r\n" +
                  "<Document>" + document + "</Document>\r\n<DocumentVersion>" + version +
                  "</DocumentVersion>\r\n<Messages>\r\n";
  for (const std::string& line : lines) r += "<Text>" + line + "</Text>\r\n";
  return r + "</Messages>\r\n</Bug>\r\n";
}

// LogFile("") yields a root element with no records, which is what the empty-log report test feeds
// in.
std::string LogFile(const std::string& records) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<Velnor version=\"2.0.31\" supportedversion=\"6.0.2, 6.0.1, 6.0, 5.3.1, 5.3, 5.2.3, "
         "5.2.2, 5.2.1, 5.2, 5.1, 5.0\">\r\n" +
         records + "</Velnor>\r\n";
}

// An empty item list is written by hand as the 22-byte end-of-central-directory record: its 4-byte
// signature followed by 18 zero bytes for counts, sizes, offset and comment length.
void WriteZip(const std::string& path, const ZipItems& items, std::uint32_t dosTime, bool stored) {
  if (items.empty()) {
    // libzip writes no file for an archive without entries: the end record alone.
    WriteFile(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    return;
  }
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) throw std::runtime_error("cannot create the archive " + path);
  // Reads libzip's error text before zip_discard frees the archive, then throws. Discarding writes
  // nothing further to the path, and the throw stops the loop at the failing entry.
  const auto fail = [&](const std::string& what) {
    const std::string text = what + ": " + zip_strerror(zip);
    zip_discard(zip);
    throw std::runtime_error(text);
  };
  for (const auto& [name, data] : items) {
    // Any name ending in '/' becomes a folder entry, and its content string is ignored.
    if (!name.empty() && name.back() == '/') {
      if (zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_GUESS) < 0) fail("cannot add " + name);
      continue;
    }
    // The archive reads the buffer when it is closed; items outlive that.
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    if (!source) fail("cannot add " + name);
    // If adding fails, libzip has not taken the source, so it is freed here before throwing.
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(source);
      fail("cannot add " + name);
    }
    if (stored &&
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
      fail("cannot store " + name);
    // The low 16 bits are the time and the high 16 bits the date. For example, 0x12345678 sets
    // time 0x5678 and date 0x1234 on every entry.
    if (dosTime != 0 && zip_file_set_dostime(zip, static_cast<zip_uint64_t>(index),
                                             dosTime & 0xFFFF, dosTime >> 16, 0) != 0) {
      fail("cannot date " + name);
    }
  }
  // All entry data is read and written only here, which is why items must still be alive at this
  // point.
  if (zip_close(zip) != 0) fail("cannot write the archive " + path);
}

// Binding to port 0 on the loopback address lets the kernel choose a port, and getsockname reads
// it back. The socket is closed before returning, so the port is free again but not reserved.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// argv points into the strings of all, which stay alive until after the spawn. argv[0] is the
// program itself. posix_spawn, unlike posix_spawnp, does not search PATH, so program must be a
// path.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  all.insert(all.begin(), program);
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  TempDir tmp;
  const std::string outPath = tmp.File("out.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the file actions redirect descriptor 1 to out.txt and descriptor 2 to /dev/null
  // before the program runs.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  RunResult result;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // exitCode keeps its default of -1 when the spawn fails or the child ends by a signal.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFile(outPath);
  return result;
}

// A SHA-1 digest is 20 bytes. EVP_EncodeBlock turns them into 28 Base64 characters with one '=' of
// padding, plus a terminating NUL that n does not count, so text[64] is large enough.
std::string Sha1Base64(const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha1(), nullptr);
  unsigned char text[64];
  const int n = EVP_EncodeBlock(text, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n));
}

}  // namespace velnor::test
