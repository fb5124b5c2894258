// Reads the compiled gettext catalogues directly instead of going through libintl: libintl
// answers per process locale (setlocale), which would change number parsing everywhere and
// is not safe to switch while other threads translate.
#include "settings/uTranslate.h"

#include <sys/stat.h>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "settings/uFunc.h"

namespace velnor {

namespace {

using Catalogue = std::unordered_map<std::string, std::string>;

class CatalogueReader {
 public:
  explicit CatalogueReader(const std::string& data) : data_(data) {}

  // Fills the catalogue; a damaged file gives whatever was read before the damage.
  void Read(Catalogue& out) {
    if (data_.size() < 28) return;
    std::uint32_t magic = Word(0, false);
    if (magic == 0x950412de) {
      swap_ = false;
    } else if (magic == 0xde120495) {
      swap_ = true;
    } else {
      return;
    }
    std::uint32_t count = Word(8), originals = Word(12), translations = Word(16);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string id, text;
      if (!String(originals + 8ull * i, id) || !String(translations + 8ull * i, text)) return;
      // Plural entries hold "singular\0plural"; the singular is what Translate is asked for.
      id = id.substr(0, id.find('\0'));
      text = text.substr(0, text.find('\0'));
      // The header (empty id) and entries with a context are no message ids of ours.
      if (id.empty() || text.empty() || id.find('\x04') != std::string::npos) continue;
      out.emplace(std::move(id), std::move(text));
    }
  }

 private:
  std::uint32_t Word(std::uint64_t offset, bool mayNeedSwap = true) const {
    std::uint32_t v = 0;
    std::memcpy(&v, data_.data() + offset, 4);
    if (mayNeedSwap && swap_) v = __builtin_bswap32(v);
    return v;
  }

  // A string-table entry: length, then offset of the bytes.
  bool String(std::uint64_t entry, std::string& out) const {
    if (entry + 8 > data_.size()) return false;
    std::uint64_t length = Word(entry), offset = Word(entry + 4);
    if (offset + length > data_.size()) return false;
    out.assign(data_, offset, length);
    return true;
  }

  const std::string& data_;
  bool swap_ = false;
};

bool DirExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::shared_ptr<const Catalogue> LoadCatalogue(const std::string& code) {
  auto catalogue = std::make_shared<Catalogue>();
  // The code comes from the settings file; it names a folder, so keep it a plain name.
  for (char c : code)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return catalogue;
  std::ifstream in(LocaleDir() + "/" + code + "/LC_MESSAGES/velnor.mo", std::ios::binary);
  if (in) {
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CatalogueReader(data).Read(*catalogue);
  }
  return catalogue;
}

struct TranslationState {
  std::shared_mutex mutex;
  std::string current = "cs";
  std::shared_ptr<const Catalogue> active;  // null for Czech
  std::map<std::string, std::shared_ptr<const Catalogue>> loaded;
};

TranslationState& State() {
  static TranslationState state;
  return state;
}

}  // namespace

std::string LocaleDir() {
  if (const char* env = std::getenv("VELNOR_LOCALE_DIR"); env && *env) return env;
  std::string beside = ProgramDir() + "/locale";
  if (DirExists(beside)) return beside;
  return ProgramDir() + "/../share/velnor/locale";
}

void UseLanguage(const std::string& code) {
  TranslationState& state = State();
  std::unique_lock lock(state.mutex);
  state.current = code;
  if (code == "cs") {
    state.active.reset();
    return;
  }
  auto& slot = state.loaded[code];
  if (!slot) slot = LoadCatalogue(code);
  state.active = slot;
}

std::string CurrentLanguage() {
  TranslationState& state = State();
  std::shared_lock lock(state.mutex);
  return state.current;
}

std::string Translate(const std::string& messageId) {
  TranslationState& state = State();
  std::shared_lock lock(state.mutex);
  if (state.active) {
    auto it = state.active->find(messageId);
    if (it != state.active->end()) return it->second;
  }
  return messageId;
}

}  // namespace velnor
