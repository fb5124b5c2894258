// Passing the open document on: the copy into the export folder and the export command, a
// command line the user writes with the placeholder "%FILENAME%" for the document's path.
#pragma once

#include <string>
#include <vector>

namespace velnor {

// The document-management client with the document; also what the settings dialog offers.
std::string DefaultExportCommand();
// The parameters of the default command, appended when its client is chosen as the program.
std::string DefaultExportParameters();
// File name of the document-management client, compared without regard to case.
std::string DefaultExportProgram();

// The program and its arguments for the document. The command is split by SplitCommandLine
// first and the placeholder (any letter case) is replaced inside each argument afterwards, so
// the path stays inside the argument the user wrote it in whatever characters it holds. The
// path is made absolute: a name starting with "-" cannot read as an option. Empty for a blank
// command.
std::vector<std::string> ExportCommandArguments(const std::string& command, const std::string& fileName);

enum class TExportCommandResult { Empty, Started, Failed };
// Starts the export command for the document without a shell and without waiting.
TExportCommandResult RunExportCommand(const std::string& command, const std::string& fileName);
// The translated message for a command that could not be started, quoting it as stored.
std::string ExportCommandFailedMessage(const std::string& command);

// The command line split for the program chooser: the program (the first argument by the quoting
// rules; a leading "{…}/" placeholder folder is dropped) and the rest of the text as parameters.
struct TExportCommandParts {
  std::string Program;
  std::string Parameters;
};
TExportCommandParts SplitExportCommand(const std::string& command);
// The command after the user chose a program file: the file (quoted when it holds blanks or
// quotes); for the document-management client chosen over a command without parameters, the
// default parameters follow.
std::string CommandForChosenProgram(const std::string& previousCommand, const std::string& chosenFile);

// Copy into the export folder.
// The file the document is copied to: the folder joined with the document's file name.
std::string ExportTarget(const std::string& exportDir, const std::string& fileName);
// True when target is the document itself: same path ignoring letter case, or the same file.
bool ExportsOntoItself(const std::string& target, const std::string& fileName);
// Copies, replacing an earlier copy; throws EVelnor with the system's error text on failure.
void CopyToExportTarget(const std::string& fileName, const std::string& target);

}  // namespace velnor
