// What every fuzz target shares: a private temporary folder for the run and the input
// written to a file there, for the code paths that read documents from disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velnor::fuzz {

// From LLVMFuzzerInitialize: TMPDIR and XDG_DATA_HOME point into a fresh folder (no user
// certificates, nothing shared with a concurrent run), removed when the run ends.
void Setup();
// Writes the input under a fixed name with the extension into the private folder.
std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& extension);
// Aborts, naming them, when the input left files behind in the temporary folder.
void ExpectNoLeftovers();
// Checks the file as velnor-check does (revocation lists off: no network), makes both
// reports, and aborts when a failed document says nothing or files are left behind.
void CheckAsVelnorCheck(const std::string& path);
// Aborts with the message: a broken promise of the code under test.
[[noreturn]] void Fail(const std::string& message);

}  // namespace velnor::fuzz
