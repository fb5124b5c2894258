// The documents opened last, newest first, kept in the settings store across runs.
#pragma once

#include <string>
#include <vector>

#include "settings/iVelnor.h"

namespace velnor {

class TRecentFiles {
 public:
  static constexpr size_t kMaxItems = 10;

  // Moves the path to the front (a path already listed is not listed twice).
  void Add(const std::string& path);
  void Remove(const std::string& path);
  void Clear() { items_.clear(); }
  const std::vector<std::string>& Items() const { return items_; }

  // Values "RecentFile1" to "RecentFile10"; an empty value is no entry.
  void Load(FormStorage& store);
  void Save(FormStorage& store) const;

 private:
  std::vector<std::string> items_;
};

}  // namespace velnor
