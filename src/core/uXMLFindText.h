// The search history of the XML tab, shared by every document preview while the program
// runs and kept across runs in the settings value "XMLPreviewFindText".
#pragma once

#include <string>
#include <vector>

#include "settings/iVelnor.h"

namespace velnor {

class TISDocXMLPreviewFindText {
 public:
  static constexpr std::size_t MaxEntries = 20;

  virtual ~TISDocXMLPreviewFindText() = default;

  virtual void LoadSettings();
  virtual void SaveSettings();

  // Remembers the store (not owned) and loads the history from it.
  void SetStorage(FormStoragePtr storage);
  // Replaces the list with the history's entries.
  void FillList(std::vector<std::string>& list) const;
  // Makes the history from the list (empty entries are dropped from the list first).
  void StoreList(std::vector<std::string>& list);
  // Most recent first, no exact duplicate, at most MaxEntries.
  static void AddText(std::vector<std::string>& list, const std::string& text);
  static void RemoveEmpty(std::vector<std::string>& list);

  // Every entry followed by "|".
  const std::string& History() const { return history_; }

 private:
  std::string history_;
  FormStoragePtr storage_;
};

}  // namespace velnor
