// Whole-file reads and writes of raw bytes. Failures throw std::filesystem::filesystem_error
// naming the file.
#pragma once

#include <string>

namespace velnor {

std::string ReadFileBytes(const std::string& path);
// Creates or truncates the file.
void WriteFileBytes(const std::string& path, const std::string& data);
// Writes beside the file and renames over it, so that a crash or a full disk leaves either
// the old or the new content, never a truncated file. Keeps the old file's permissions.
void ReplaceFileBytes(const std::string& path, const std::string& data);

}  // namespace velnor
