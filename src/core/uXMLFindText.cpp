/*
 * Keeps the search history as one string in which every entry is followed by "|", and moves it
 * between that string, a settings store and a list of strings. LoadSettings and SaveSettings do
 * nothing until SetStorage has given a store. FillList and StoreList convert the string to the
 * list and back, dropping empty entries. AddText keeps the list most recent first and no longer
 * than MaxEntries.
 */
#include "core/uXMLFindText.h"

#include <algorithm>

#include "settings/uFunc.h"

namespace velnor {

namespace {
constexpr const char* kSettingName = "XMLPreviewFindText";
}

void TISDocXMLPreviewFindText::LoadSettings() {
  if (storage_) history_ = storage_->ReadString(kSettingName, "");
}

void TISDocXMLPreviewFindText::SaveSettings() {
  if (storage_) storage_->WriteString(kSettingName, history_);
}

void TISDocXMLPreviewFindText::SetStorage(FormStoragePtr storage) {
  storage_ = std::move(storage);
  LoadSettings();
}

void TISDocXMLPreviewFindText::FillList(std::vector<std::string>& list) const {
  // One entry per line, as a list takes a multi-line text: CR LF, CR or LF end a line and a
  // final line end adds no entry.
  const std::string text = ReplaceText(history_, "|", "\r\n", rfReplaceAll);
  list.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      list.push_back(text.substr(start));
      break;
    }
    list.push_back(text.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one line end and a lone CR or LF each ends a line: "a\r\rb" gives "a", "",
    // "b" before RemoveEmpty drops the empty entry.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  RemoveEmpty(list);
}

void TISDocXMLPreviewFindText::StoreList(std::vector<std::string>& list) {
  RemoveEmpty(list);
  std::string text;
  for (const std::string& entry : list) text += entry + "\r\n";
  // {"x", "y"} becomes "x|y|"; FillList adds no entry for the final separator.
  history_ = ReplaceText(text, "\r\n", "|", rfReplaceAll);
}

void TISDocXMLPreviewFindText::AddText(std::vector<std::string>& list, const std::string& text) {
  if (text.empty()) return;
  // A text already in the list keeps its place rather than moving to the top.
  if (std::find(list.begin(), list.end(), text) != list.end()) return;
  list.insert(list.begin(), text);
  // The oldest entries past MaxEntries are dropped from the end.
  if (list.size() > MaxEntries) list.resize(MaxEntries);
}

void TISDocXMLPreviewFindText::RemoveEmpty(std::vector<std::string>& list) {
  std::erase_if(list, [](const std::string& entry) { return entry.empty(); });
}

}  // namespace velnor
