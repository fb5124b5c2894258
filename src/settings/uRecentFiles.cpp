/*
 * Keeps at most kMaxItems paths, most recent first, and maps them to the numbered storage values.
 * Add removes an earlier copy before inserting at the front. Load skips empty and repeated values.
 */
#include "settings/uRecentFiles.h"

#include <algorithm>

namespace velnor {

namespace {

// Index 0 maps to "RecentFile1".
std::string ValueName(size_t index) { return "RecentFile" + std::to_string(index + 1); }

}  // namespace

void TRecentFiles::Add(const std::string& path) {
  if (path.empty()) return;
  Remove(path);
  items_.insert(items_.begin(), path);
  if (items_.size() > kMaxItems) items_.resize(kMaxItems);
}

void TRecentFiles::Remove(const std::string& path) {
  items_.erase(std::remove(items_.begin(), items_.end(), path), items_.end());
}

void TRecentFiles::Load(FormStorage& store) {
  items_.clear();
  for (size_t i = 0; i < kMaxItems; ++i) {
    const std::string path = store.ReadString(ValueName(i), "");
    if (!path.empty() && std::find(items_.begin(), items_.end(), path) == items_.end()) items_.push_back(path);
  }
}

void TRecentFiles::Save(FormStorage& store) const {
  // Slots past the end of the list are written empty, so entries left from a longer earlier list
  // are cleared.
  for (size_t i = 0; i < kMaxItems; ++i) store.WriteString(ValueName(i), i < items_.size() ? items_[i] : "");
}

}  // namespace velnor
