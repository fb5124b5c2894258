// The proxy password in the desktop's keyring (Secret Service) where one runs; otherwise in the
// settings store, whose file only its owner can read. Every keyring call waits a bounded time
// and a keyring that failed once is not asked again in this run.
#pragma once

#include <string>

#include "settings/iVelnor.h"

namespace velnor {

class TProxyPasswordStore {
 public:
  // The keyring entry belongs to the settings file, so separate settings never share it. A
  // password found in the file is the newer one and wins over the entry.
  static std::string Read(FormStorage& storage);
  // Kept in the keyring when it takes it; the settings then hold no copy of it.
  static void Write(FormStorage& storage, const std::string& password);
  // Whether a Secret Service answers on the session bus (checked once per run).
  static bool KeyringAvailable();
};

}  // namespace velnor
