/*
 * Keeps form settings as name-to-text pairs in a map guarded by one mutex, so reads, writes,
 * existence checks, snapshots and clearing may come from different threads. Values hands back a
 * whole copy taken under the lock.
 */
#include "settings/uMemoryStorage.h"

namespace velnor {

std::string TMemoryFormStorage::ReadString(const std::string& name, const std::string& def) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(name);
  // A name that is not stored yields def, and nothing is inserted for it.
  return it == values_.end() ? def : it->second;
}

void TMemoryFormStorage::WriteString(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  values_[name] = value;
}

bool TMemoryFormStorage::ValueExists(const std::string& name) {
  std::lock_guard lock(mutex_);
  return values_.count(name) != 0;
}

std::map<std::string, std::string> TMemoryFormStorage::Values() const {
  std::lock_guard lock(mutex_);
  return values_;
}

void TMemoryFormStorage::Clear() {
  std::lock_guard lock(mutex_);
  values_.clear();
}

}  // namespace velnor
