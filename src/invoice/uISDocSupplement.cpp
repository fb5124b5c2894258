/*
 * Exposes an invoice's attachments, which are entries in the document's archive named by a
 * supplement element, and also plain files on disk, through one supplement interface.
 * TISDocSupplement finds its entry through the document's archive access, and reports problems as
 * messages tagged with the file name and document version. Check runs the steps in a set order:
 * existence, then validation of a nested invoice through a temporary copy, then a streamed digest
 * compared with the declared one. TISDocFileSupplement answers the same calls from a filesystem
 * path. Both write out through WriteFile, which uses POSIX calls so a link standing under the name
 * is never followed unless asked to reuse it.
 */
#include "invoice/uISDocSupplement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/uErrors.h"
#include "core/uExceptions.h"
#include "core/uFileBytes.h"
#include "core/uEntryReader.h"
#include "invoice/uHash.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

// Kind 3 message when the attachment cannot be found, shared by both supplement classes.
constexpr const char* kMissingText = "Doklad neobsahuje deklarovanou přílohu.";
constexpr const char* kDigestMismatchText =
    "Digitální otisk přílohy nesouhlasí s hodnotou dodanou odesílatelem. Příloha by mohla být "
    "zaměněna nebo podvržena.";

// errno is saved first, because Translate, FormatText and the string building could change it
// before strerror reads it.
[[noreturn]] void FailWrite(const std::string& fileName) {
  const int error = errno;
  throw EVelnor(FormatText(Translate("Do souboru \"%s\" nelze zapisovat."), {fileName}) + " (" +
                std::strerror(error) + ")");
}

// Writes all bytes to the path and nowhere else. Reusing keeps an existing file (a name
// reserved beforehand); otherwise any file of that name is replaced by a new one.
void WriteFile(const std::string& fileName, const std::string& content, bool reuseExisting) {
  int flags = O_WRONLY | O_TRUNC | O_CLOEXEC;
  // Three cases. Reuse with an existing file opens that file without O_CREAT and truncates it.
  // Reuse with no file creates one without unlinking. No reuse unlinks, where ENOENT is fine, then
  // creates.
  if (!reuseExisting || !CFXFileUtils::FileExists(fileName)) {
    // Unlinking first means a link standing under the name is replaced, not followed.
    if (!reuseExisting && ::unlink(fileName.c_str()) != 0 && errno != ENOENT) FailWrite(fileName);
    flags |= O_CREAT;
  }
  // The 0666 mode is reduced by the process umask; it only takes effect when O_CREAT makes the
  // file.
  const int fd = ::open(fileName.c_str(), flags, 0666);
  if (fd < 0) FailWrite(fileName);
  const char* data = content.data();
  std::size_t left = content.size();
  // write may store fewer bytes than asked, so the loop advances by what was written until nothing
  // is left.
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      // close may change errno, so the write error is restored before FailWrite reports it.
      errno = error;
      FailWrite(fileName);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // A failing close is reported too, since a write can fail only there.
  if (::close(fd) != 0) FailWrite(fileName);
}

}  // namespace

// Only the name's characters are lowered, and the suffix is already lowercase. "A.ISDOC" and
// ".isdoc" match, "a.isdoc.zip" does not, and any name shorter than six characters fails the size
// test.
bool HasIsdocExtension(const std::string& fileName) {
  static const std::string kExtension = ".isdoc";
  if (fileName.size() < kExtension.size()) return false;
  return std::equal(
      kExtension.begin(), kExtension.end(), fileName.end() - kExtension.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

TISDocSupplement::TISDocSupplement(IISDocumentPtr document, DOMNode node)
    : document_(std::move(document)),
      node_(std::move(node)),
      messages_(std::make_shared<TISDocValidMessages>()) {}

std::string TISDocSupplement::FileName() {
  std::string name = NodeText(node_, "isd:Filename");
  // One leading backslash is dropped: "\a.pdf" becomes "a.pdf", while "\\a.pdf" keeps one.
  if (!name.empty() && name.front() == '\\') name.erase(0, 1);
  return name;
}

bool TISDocSupplement::IsPreview() {
  // Only the exact text "true" counts; "1" or "TRUE" give false.
  return NodeText(node_, "@preview") == "true";
}

std::string TISDocSupplement::DigestValue() {
  return NodeText(node_, "isd:DigestValue");
}

std::string TISDocSupplement::DigestMethod() {
  return NodeText(node_, "isd:DigestMethod/@Algorithm");
}

void TISDocSupplement::AddMessage(int kind, const std::string& text) {
  messages_->Add(kind, text, FileName(), document_->Version());
}

TEntryReader& TISDocSupplement::Archive() {
  // Archive access is not part of the public document interface, so a document without it fails
  // with logic_error and not with an invoice error.
  auto* internals = dynamic_cast<IISDocumentInternals*>(document_.get());
  if (!internals) throw std::logic_error("supplement of a document without archive access");
  return internals->Archive();
}

// Every missed lookup adds one kind 3 message. Exists, Size, DateTime and SaveToStream each add
// one more when called on a missing entry.
int TISDocSupplement::FindEntry() {
  const int index = Archive().SupplementEntry(FileName());
  if (index < 0) AddMessage(3, kMissingText);
  return index;
}

bool TISDocSupplement::Exists() {
  return FindEntry() >= 0;
}

std::int64_t TISDocSupplement::Size() {
  const int index = FindEntry();
  return index < 0 ? 0 : static_cast<std::int64_t>(Archive().Entry(index).size);
}

TDateTime TISDocSupplement::DateTime() {
  const int index = FindEntry();
  return index < 0 ? 0 : DosDateTimeToDateTime(Archive().Entry(index).dosTime);
}

std::string TISDocSupplement::MessageText(int index) {
  if (index < 0 || index >= messages_->Count()) return {};
  return messages_->GetText(index);
}

TDigestResult TISDocSupplement::Digest() {
  // Hashed while it is read: a large attachment is never held in memory for its digest.
  // The size only picks how to hash; a missing entry or archive is reported when it is read.
  std::uint64_t size = 0;
  // IndexOf is used, not FindEntry, so this lookup adds no message, and any failure only leaves
  // size at 0.
  try {
    const int index = Archive().IndexOf(FileName());
    if (index >= 0) size = Archive().Entry(index).size;
  } catch (const std::exception&) {
  }
  return ComputeStreamedDigest(
      DigestMethod(),
      [this](TPieceTarget& target) {
        const int index = FindEntry();
        std::string reason;
        // A missing entry feeds the target nothing, since FindEntry has already recorded why. A
        // failed read throws through FailExtraction.
        if (index >= 0 && !Archive().Read(index, target, &reason)) FailExtraction(reason);
      },
      size);
}

std::string TISDocSupplement::ComputedDigest() {
  return Digest().Text();
}

bool TISDocSupplement::CheckDigest() {
  const TDigestResult digest = Digest();
  digestProblem_ = digest.problem;
  if (!digest.computed) {
    // Not verified, and said so: an explanation is never taken for a digest.
    AddMessage(1, FormatText(Translate("Digitální otisk přílohy nebyl ověřen: %s"),
                             {digest.problem}));
    return false;
  }
  if (DigestMatches(DigestValue(), digest.value)) return true;
  AddMessage(1, kDigestMismatchText);
  return false;
}

bool TISDocSupplement::CheckNestedDocument() {
  // Only the first call extracts and validates; later calls return the cached state.
  if (nested_ != TNestedState::Unchecked) return nested_ == TNestedState::Valid;
  const std::string file = CFXFileUtils::NewTempFileName();
  // The copy goes whatever happens to it, also when extracting or validating fails.
  struct Remove {
    const std::string& file;
    ~Remove() { CFXFileUtils::DeleteIfExists(file); }
  } remove{file};
  // true makes WriteFile write into a file NewTempFileName may already have created under that
  // name, instead of unlinking it.
  SaveToFile(file, true);
  int line = 0;
  std::string errorText;
  if (document_->Validate(file, line, errorText)) {
    nested_ = TNestedState::Valid;
  } else {
    nested_ = TNestedState::Invalid;
    AddMessage(2, errorText);
  }
  return nested_ == TNestedState::Valid;
}

bool TISDocSupplement::Check() {
  if (!Exists()) return false;
  // Only names ending in .isdoc are validated as nested invoices, and a failed validation skips
  // the digest check.
  if (HasIsdocExtension(FileName()) && !CheckNestedDocument()) return false;
  return CheckDigest();
}

void TISDocSupplement::FailExtraction(const std::string& reason) {
  // The reader says why (damaged, over the size limit); without a reason the entry is gone.
  throw EISDocument(reason.empty() ? FormatText(Translate("Soubor '%s' neexistuje"), {FileName()})
                                   : reason);
}

void TISDocSupplement::SaveToStream(std::string& stream) {
  const int index = FindEntry();
  // A missing entry clears the caller's stream even when it already held data, while a found one
  // is appended.
  if (index < 0) {
    stream.clear();
    return;
  }
  std::string content, reason;
  if (!Archive().Extract(index, content, &reason)) FailExtraction(reason);
  // Swapping into an empty stream avoids copying the extracted bytes.
  if (stream.empty()) {
    stream.swap(content);
  } else {
    stream.append(content);
  }
}

void TISDocSupplement::SaveToFile(const std::string& fileName, bool reuseExisting) {
  // Extract before touching the file, so a failed extraction leaves an existing file as it was.
  std::string content;
  SaveToStream(content);
  WriteFile(fileName, content, reuseExisting);
}

TISDocFileSupplement::TISDocFileSupplement(std::string path)
    : path_(std::move(path)), messages_(std::make_shared<TISDocValidMessages>()) {}

std::string TISDocFileSupplement::FileName() {
  // Only the last path component is reported, so "/in/a.pdf" gives "a.pdf".
  return std::filesystem::path(path_).filename().string();
}

bool TISDocFileSupplement::Exists() {
  std::error_code error;
  // The error_code overload does not throw, so an unreadable path counts as missing.
  if (std::filesystem::is_regular_file(path_, error)) return true;
  messages_->Add(3, kMissingText, FileName(), "");
  return false;
}

std::int64_t TISDocFileSupplement::Size() {
  std::error_code error;
  const auto size = std::filesystem::file_size(path_, error);
  return error ? 0 : static_cast<std::int64_t>(size);
}

TDateTime TISDocFileSupplement::DateTime() {
  struct stat info {};
  struct tm parts {};
  // A failed stat or conversion to local time gives 0.
  if (::stat(path_.c_str(), &info) != 0 || !localtime_r(&info.st_mtime, &parts)) return 0;
  TDateTime date = 0;
  // tm fields are offsets, year from 1900 and month from 0, so they are shifted before encoding.
  if (!TryEncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, date)) return 0;
  // tm_sec allows 60 for a leap second, so it is capped at 59.
  return date + EncodeTime(parts.tm_hour, parts.tm_min, std::min(parts.tm_sec, 59), 0);
}

void TISDocFileSupplement::SaveToStream(std::string& stream) {
  // Unlike TISDocSupplement, this always appends and never clears the stream.
  stream.append(ReadFileBytes(path_));
}

void TISDocFileSupplement::SaveToFile(const std::string& fileName, bool reuseExisting) {
  WriteFile(fileName, ReadFileBytes(path_), reuseExisting);
}

IISDocSupplementPtr TISDocSupplementIterator::Current() {
  // Each supplement shares document_, so every one reaches the same archive and version.
  return std::make_shared<TISDocSupplement>(document_, list_ ? CurrentNode() : DOMNode{});
}

}  // namespace velnor
