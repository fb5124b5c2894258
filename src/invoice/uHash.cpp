#include "invoice/uHash.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

constexpr std::size_t kBlockSize = 65536;

const EVP_MD* Digest(THashAlgorithm algorithm) {
  switch (algorithm) {
    case CALG_SHA1:
      return EVP_sha1();
    case CALG_SHA_256:
      return EVP_sha256();
    case CALG_SHA_384:
      return EVP_sha384();
    case CALG_SHA_512:
      return EVP_sha512();
    default:
      return nullptr;
  }
}

[[noreturn]] void FailHash(const char* step) {
  std::string text = std::string("Hash failed: ") + step;
  if (const unsigned long code = ERR_get_error()) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    text += " (" + std::string(reason) + ")";
  }
  ERR_clear_error();
  throw EVelnor(text);
}

}  // namespace

bool GetHashAlgorithm(const std::string& identifier, THashAlgorithm& algorithm) {
  std::string upper = identifier;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const std::pair<const char*, THashAlgorithm> kTable[] = {{"SHA1", CALG_SHA1},
                                                                  {"SHA256", CALG_SHA_256},
                                                                  {"SHA384", CALG_SHA_384},
                                                                  {"SHA512", CALG_SHA_512}};
  for (const auto& [substring, value] : kTable) {
    if (upper.find(substring) != std::string::npos) {
      algorithm = value;
      return true;
    }
  }
  algorithm = CALG_NONE;
  return false;
}

THasher::THasher(THashAlgorithm algorithm) : context_(nullptr) {
  const EVP_MD* md = Digest(algorithm);
  if (!md) throw EVelnor("Hash failed: unknown algorithm " + std::to_string(algorithm));
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) FailHash("context");
  context_ = context;
  if (EVP_DigestInit_ex(context, md, nullptr) != 1) {
    EVP_MD_CTX_free(context);
    context_ = nullptr;
    FailHash("init");
  }
}

THasher::~THasher() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

void THasher::Update(std::string_view piece) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), piece.data(), piece.size()) != 1)
    FailHash("update");
}

std::string THasher::Final() {
  auto* context = static_cast<EVP_MD_CTX*>(context_);
  std::string digest(static_cast<std::size_t>(EVP_MD_CTX_get_size(context)), '\0');
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
    FailHash("final");
  digest.resize(length);
  return digest;
}

std::string HashStream(std::istream& stream, THashAlgorithm algorithm) {
  THasher hasher(algorithm);
  stream.clear();
  if (!stream.seekg(0, std::ios_base::beg))
    throw EVelnor("Hash failed: the stream cannot be rewound");
  std::vector<char> block(kBlockSize);
  for (;;) {
    stream.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize count = stream.gcount();
    if (count <= 0) break;
    hasher.Update(std::string_view(block.data(), static_cast<std::size_t>(count)));
  }
  if (stream.bad()) throw EVelnor("Hash failed: the stream cannot be read");
  return hasher.Final();
}

std::string Base64Encode(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(std::max(written, 0)));
  return text;
}

std::string ComputeDigestText(const std::string& identifier,
                              const std::function<void(std::string& buffer)>& readContent) {
  return ComputeStreamedDigestText(identifier, [&](TPieceTarget& target) {
    std::string content;
    readContent(content);
    target.Put(content);
  });
}

namespace {

// Hashes each piece on the reader's thread, right after it was read into the room lent here.
class THashingTarget : public TPieceTarget {
 public:
  explicit THashingTarget(THashAlgorithm algorithm) : hasher_(algorithm) {}
  TRoom Room(std::size_t most) override {
    const std::size_t size = std::min(most, kRoomSize);
    if (capacity_ < size) {
      room_.reset(new char[size]);
      capacity_ = size;
    }
    return {room_.get(), size};
  }
  void Filled(std::size_t size) override { hasher_.Update(std::string_view(room_.get(), size)); }
  void Put(std::string_view piece) override { hasher_.Update(piece); }
  std::string Final() { return hasher_.Final(); }

 private:
  static constexpr std::size_t kRoomSize = 256 * 1024;
  THasher hasher_;
  std::unique_ptr<char[]> room_;
  std::size_t capacity_ = 0;
};

// Hashes on a thread of its own while the caller reads the next pieces, straight into the
// slots lent here: no copy. Reading a large entry (the archive's CRC, inflating) costs more
// than hashing it, so together they take about the time of reading alone. A slot holds several
// pieces, so that the worker, which waits for nearly every slot, is woken rarely. When the
// worker gets no core (the other one busy), the reader hashes the waiting slots itself rather
// than wait for it: slots are hashed one at a time and in order, by whichever thread is free.
class TBackgroundHasher : public TPieceTarget {
 public:
  explicit TBackgroundHasher(THashAlgorithm algorithm) : hasher_(algorithm) {
    for (Slot& slot : slots_) {
      slot.data.reset(new char[kSlotSize]);
      free_.push_back(&slot);
    }
    worker_ = std::thread([this] { Run(); });
  }
  ~TBackgroundHasher() override { Stop(); }
  TBackgroundHasher(const TBackgroundHasher&) = delete;
  TBackgroundHasher& operator=(const TBackgroundHasher&) = delete;

  TRoom Room(std::size_t most) override {
    if (current_ == nullptr) {
      std::unique_lock lock(mutex_);
      HashUntil(lock, [&] { return !free_.empty(); });
      current_ = free_.back();
      free_.pop_back();
      current_->used = 0;
    }
    return {current_->data.get() + current_->used, std::min(most, kSlotSize - current_->used)};
  }

  void Filled(std::size_t size) override {
    current_->used += size;
    if (current_->used == kSlotSize) HandOver();
  }

  std::string Final() {
    if (current_ != nullptr) HandOver();
    {
      std::unique_lock lock(mutex_);
      HashUntil(lock, [&] { return filled_.empty() && !hashing_; });
    }
    Stop();
    return hasher_.Final();
  }

 private:
  static constexpr std::size_t kSlotSize = 1024 * 1024;

  struct Slot {
    std::unique_ptr<char[]> data;
    std::size_t used = 0;
  };

  void HandOver() {
    {
      std::lock_guard lock(mutex_);
      filled_.push_back(current_);
    }
    current_ = nullptr;
    slotFilled_.notify_one();
  }

  // The reader's wait: until done() holds, hashing the oldest filled slot whenever the worker
  // is not at it. Rethrows the hashing's failure.
  template <class Done>
  void HashUntil(std::unique_lock<std::mutex>& lock, Done done) {
    while (!failure_ && !done()) {
      if (!hashing_ && !filled_.empty()) {
        HashOldest(lock);
      } else {
        slotFreed_.wait(lock);
      }
    }
    if (failure_) std::rethrow_exception(failure_);
  }

  // Called with the lock held, a filled slot waiting and no other thread hashing.
  void HashOldest(std::unique_lock<std::mutex>& lock) {
    Slot* slot = filled_.front();
    filled_.pop_front();
    hashing_ = true;
    const bool failed = failure_ != nullptr;
    lock.unlock();
    std::exception_ptr failure;
    try {
      if (!failed) hasher_.Update(std::string_view(slot->data.get(), slot->used));
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    hashing_ = false;
    if (failure && !failure_) failure_ = failure;
    free_.push_back(slot);
    slotFreed_.notify_one();
    if (!filled_.empty()) slotFilled_.notify_one();
  }

  void Run() {
#if defined(__linux__)
    // Woken on the reader's core while the other one is busy, the hashing thread would take
    // the core from the reader for every slot handed over; as a batch thread it waits for the
    // reader's turn to end, and the reader hashes what it finds waiting.
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
    std::unique_lock lock(mutex_);
    for (;;) {
      slotFilled_.wait(lock, [&] { return closing_ || (!filled_.empty() && !hashing_); });
      if (closing_) return;
      HashOldest(lock);
    }
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    slotFilled_.notify_one();
    if (worker_.joinable()) worker_.join();
  }

  THasher hasher_;
  std::array<Slot, 4> slots_;
  std::mutex mutex_;
  std::condition_variable slotFreed_, slotFilled_;
  std::vector<Slot*> free_;
  std::deque<Slot*> filled_;
  bool hashing_ = false;  // a thread is hashing a slot taken from filled_
  std::exception_ptr failure_;
  bool closing_ = false;
  Slot* current_ = nullptr;  // the slot being filled, owned by the caller's thread
  std::thread worker_;
};

// Below this, starting a thread costs more than it saves.
constexpr std::uint64_t kBackgroundHashSize = 4 * 1024 * 1024;

}  // namespace

TDigestResult ComputeStreamedDigest(const std::string& identifier,
                                    const std::function<void(TPieceTarget&)>& readPieces,
                                    std::uint64_t expectedSize) {
  TDigestResult result;
  THashAlgorithm algorithm = CALG_NONE;
  if (!GetHashAlgorithm(identifier, algorithm)) {
    result.problem =
        Translate("Nepodporovaný algoritmus digitálního otisku") + " (" + identifier + ")";
    return result;
  }
  try {
    if (expectedSize >= kBackgroundHashSize) {
      TBackgroundHasher hasher(algorithm);
      readPieces(hasher);
      result.value = Base64Encode(hasher.Final());
    } else {
      THashingTarget hasher(algorithm);
      readPieces(hasher);
      result.value = Base64Encode(hasher.Final());
    }
    result.computed = true;
  } catch (const std::exception& e) {
    result.problem = FormatText(
        Translate("Při ověřování digitálního otisku nastala chyba") + " (%s)", {e.what()});
  }
  return result;
}

std::string ComputeStreamedDigestText(const std::string& identifier,
                                      const std::function<void(TPieceTarget&)>& readPieces,
                                      std::uint64_t expectedSize) {
  return ComputeStreamedDigest(identifier, readPieces, expectedSize).Text();
}

TMemoryInStream::Buffer::Buffer(std::string_view data) {
  char* begin = const_cast<char*>(data.data());
  setg(begin, begin, begin + data.size());
}

std::streambuf::pos_type TMemoryInStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                          std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  off_type base = 0;
  if (dir == std::ios_base::cur) base = gptr() - eback();
  if (dir == std::ios_base::end) base = egptr() - eback();
  const off_type target = base + off;
  if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

std::streambuf::pos_type TMemoryInStream::Buffer::seekpos(pos_type pos,
                                                          std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

TMemoryInStream::TMemoryInStream(std::string_view data) : std::istream(nullptr), buffer_(data) {
  rdbuf(&buffer_);
}

}  // namespace velnor
