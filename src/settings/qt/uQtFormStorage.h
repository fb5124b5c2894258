// The per-user settings store over QSettings: organisation and application "Velnor", so the
// values live in ~/.config/Velnor/Velnor.conf (one value per setting, no groups).
#pragma once

#include <memory>
#include <string>

#include "settings/iVelnor.h"

class QSettings;

namespace velnor {

class TQtFormStorage : public FormStorage {
 public:
  // The user's own settings file.
  TQtFormStorage();
  // A given INI file, for tools and tests.
  explicit TQtFormStorage(const std::string& fileName);
  ~TQtFormStorage() override;

  std::string ReadString(const std::string& name, const std::string& def) override;
  void WriteString(const std::string& name, const std::string& value) override;
  bool ValueExists(const std::string& name) override;

  // Writes pending changes to disk (also done on destruction).
  void Sync();
  std::string FileName() const;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace velnor
