// Where content read piece by piece goes. The consumer lends the room each piece is read
// into, so that one which keeps pieces for a while (hashing them on another thread) takes
// them without a copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace velnor {

// Also built as C++17 (beside qpdf's headers), hence no std::span.
struct TRoom {
  char* data;
  std::size_t size;
};

class TPieceTarget {
 public:
  virtual ~TPieceTarget() = default;
  // Room for the next piece: at least one byte and at most `most` (which is at least one).
  virtual TRoom Room(std::size_t most) = 0;
  // The first `size` bytes (at least one) of the room last given hold the next piece.
  virtual void Filled(std::size_t size) = 0;
  // Takes a piece that is already in memory; by default copied into the lent room.
  virtual void Put(std::string_view piece) {
    while (!piece.empty()) {
      const TRoom room = Room(piece.size());
      const std::size_t size = std::min(room.size, piece.size());
      std::memcpy(room.data, piece.data(), size);
      Filled(size);
      piece.remove_prefix(size);
    }
  }
};

}  // namespace velnor
