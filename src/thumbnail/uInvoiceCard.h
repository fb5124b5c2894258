// What a file manager's thumbnail of an invoice shows, read by the same check the window runs
// when it opens a document: supplier, number, total, due date and the colour of the verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velnor {

// The colour of the band at the top of a card; the window's status colours.
enum class TCardVerdict {
  Unsigned,  // no signature: neutral
  Valid,     // green
  Warning,   // orange
  Invalid,   // red: a bad signature, or a document that failed its check
};

struct TInvoiceCard {
  TCardVerdict verdict = TCardVerdict::Unsigned;
  bool checked = true;  // false: the document failed its schema or rules, its fields stay empty
  std::string supplier;
  std::string number;
  std::string amount;    // exact text of the amount due, "" when absent
  std::string currency;  // ISO 4217
  std::string dueDate;   // yyyy-mm-dd or ""
};

// The largest file a card is read from; archives and PDFs have their own entry limits too.
inline constexpr std::uint64_t kMaxCardInputSize = 256ull * 1024 * 1024;

// The card of the document, or none for a file that is no readable ISDOC document (damaged,
// too large, a newer version, not an invoice at all). Revocation lists are not fetched: a
// thumbnail never waits for the network.
std::optional<TInvoiceCard> ReadInvoiceCard(const std::string& path);

}  // namespace velnor
