// A settings store that lives only in memory: for tests and for runs that must not touch
// the user's settings.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "settings/iVelnor.h"

namespace velnor {

class TMemoryFormStorage : public FormStorage {
 public:
  std::string ReadString(const std::string& name, const std::string& def) override;
  void WriteString(const std::string& name, const std::string& value) override;
  bool ValueExists(const std::string& name) override;

  // The stored texts, as a settings file would hold them.
  std::map<std::string, std::string> Values() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

}  // namespace velnor
