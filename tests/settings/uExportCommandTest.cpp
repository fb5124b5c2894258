// The export command and the copy into the export folder: what reaches the program, and where
// the copy goes.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/uExceptions.h"
#include "settings/uExportCommand.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "support/ArgvRecorder.h"
#include "support/TestSupport.h"

namespace velnor::test {
namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// name becomes the suffix of the generated test name via the lambda in INSTANTIATE_TEST_SUITE_P.
struct ArgumentsCase {
  const char* name;
  std::string command;
  std::string fileName;
  Args expected;
};

class ExportCommandArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ExportCommandArgumentsTest, PathStaysOneArgumentAndTheRestKeepsItsCase) {
  const ArgumentsCase& c = GetParam();
  // The command is split like a command line, the placeholder is replaced in any letter case, and
  // all other tokens keep their own case.
  EXPECT_EQ(ExportCommandArguments(c.command, c.fileName), c.expected);
}

// The cases are: a quoted placeholder; two placeholders, one inside --copy=; an unquoted path with
// blanks that still stays one argument; shell syntax passed on literally; a command with no
// placeholder; and a blank command that yields no arguments.
INSTANTIATE_TEST_SUITE_P(
    Commands, ExportCommandArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"PlaceholderInLowerCase", "/opt/morvik/arkivo insert -f \"%filename%\" -c isdp",
                      "/Data/Faktura.ISDOC",
                      {"/opt/morvik/arkivo", "insert", "-f", "/Data/Faktura.ISDOC", "-c", "isdp"}},
        ArgumentsCase{"MixedCaseTwice", "/bin/x %FileName% --copy=%FILENAME%", "/d/a.isdoc",
                      {"/bin/x", "/d/a.isdoc", "--copy=/d/a.isdoc"}},
        ArgumentsCase{"UnquotedPathWithBlanks", "/bin/x %FILENAME%", "/a b/c d.isdoc", {"/bin/x", "/a b/c d.isdoc"}},
        ArgumentsCase{"ShellCharacters", "/bin/x -f '%FILENAME%'", "/t/a\"; rm -rf ~; $(id) `id` 'q'.isdoc",
                      {"/bin/x", "-f", "/t/a\"; rm -rf ~; $(id) `id` 'q'.isdoc"}},
        ArgumentsCase{"NoPlaceholder", "/bin/true", "/d/a.isdoc", {"/bin/true"}},
        ArgumentsCase{"Blank", "   ", "/d/a.isdoc", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportCommand, ARelativeNameStartingWithADashBecomesAnAbsolutePath) {
  // A file name starting with "-" is made absolute against the current directory, so the program
  // cannot read it as an option.
  Args args = ExportCommandArguments("/bin/x %FILENAME%", "-rf.isdoc");
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], (fs::current_path() / "-rf.isdoc").string());
  EXPECT_EQ(args[1].front(), '/');
}

TEST(ExportCommand, TheProgramReceivesAHostilePathAsOneArgument) {
  TempDir dir;
  ArgvRecorder recorder(dir.Path());
  // The folder and file names carry shell syntax. Had a shell run, the pwned files would appear in
  // the current directory.
  const std::string folder = dir.File("a b; $(touch pwned) `touch pwned2` \"q\" 'r'");
  const std::string fileName = folder + "/-n & echo x | cat > y.isdoc";
  ASSERT_EQ(RunExportCommand(recorder.Command() + " insert -f \"%FILENAME%\" -c ISDP", fileName),
            TExportCommandResult::Started);
  // Empty when the recording script never ran.
  auto args = recorder.Wait();
  ASSERT_TRUE(args.has_value()) << "the recording script did not run";
  EXPECT_EQ(*args, (Args{"insert", "-f", fileName, "-c", "ISDP"}));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists("pwned2"));
}

TEST(ExportCommand, EmptyAndUnstartableCommands) {
  // An empty command is reported as Empty, not Failed. A program that does not exist is reported
  // as Failed.
  EXPECT_EQ(RunExportCommand("", "/d/a.isdoc"), TExportCommandResult::Empty);
  EXPECT_EQ(RunExportCommand("/nonexistent/velnor-arkivo %FILENAME%", "/d/a.isdoc"), TExportCommandResult::Failed);
  // The default command names the client's folder by a placeholder: it cannot start.
  EXPECT_EQ(RunExportCommand(DefaultExportCommand(), "/d/a.isdoc"), TExportCommandResult::Failed);
}

TEST(ExportCommand, FailureMessageQuotesTheCommandAsStored) {
  // Fixes the message language so the Czech texts compare exactly.
  UseLanguage("cs");
  const std::string text = ExportCommandFailedMessage("/Opt/Arkivo %FileName%");
  EXPECT_EQ(text.rfind("Export dokumentu nebylo možno provést.", 0), 0u);
  // The command appears with its original letter case, not the placeholder substitution.
  EXPECT_NE(text.find("Aktuální hodnota příkazu pro export:\n/Opt/Arkivo %FileName%"), std::string::npos);
}

TEST(ExportCommand, DefaultCommandUsesThisSystemsSeparator) {
  UseLanguage("cs");
  EXPECT_EQ(DefaultExportCommand(), "{Zadejte cestu k systému Morvik}/Arkivo.exe insert -f \"%FILENAME%\" -c ISDP");
  // The split gives just the program's file name as Program and everything after it as Parameters.
  TExportCommandParts parts = SplitExportCommand(DefaultExportCommand());
  EXPECT_EQ(parts.Program, "Arkivo.exe");
  EXPECT_EQ(parts.Parameters, "insert -f \"%FILENAME%\" -c ISDP");
}

struct ChosenProgramCase {
  const char* name;
  std::string previous;
  std::string chosen;
  std::string expected;
};

class ChosenProgramTest : public ::testing::TestWithParam<ChosenProgramCase> {};

TEST_P(ChosenProgramTest, CommandAfterChoosingAProgram) {
  const ChosenProgramCase& c = GetParam();
  EXPECT_EQ(CommandForChosenProgram(c.previous, c.chosen), c.expected);
}

// The cases are: a chosen client program, trimmed and in any letter case, which gets the default
// parameters when the previous command had none; a previous command with parameters, which leaves
// the program alone; any other program, which gets none; and a path with blanks, which is put in
// quotes.
INSTANTIATE_TEST_SUITE_P(
    Choices, ChosenProgramTest,
    ::testing::Values(
        ChosenProgramCase{"ClientInCapitalsOverEmpty", "", " /opt/morvik/ARKIVO.EXE ",
                          "/opt/morvik/ARKIVO.EXE insert -f \"%FILENAME%\" -c ISDP"},
        ChosenProgramCase{"ClientOverProgramWithoutParameters", "/usr/bin/old", "/opt/Arkivo.exe",
                          "/opt/Arkivo.exe insert -f \"%FILENAME%\" -c ISDP"},
        ChosenProgramCase{"ClientOverCommandWithParameters", "/usr/bin/old --keep %FILENAME%", "/opt/Arkivo.exe",
                          "/opt/Arkivo.exe"},
        ChosenProgramCase{"OtherProgram", "", "/usr/bin/dms", "/usr/bin/dms"},
        ChosenProgramCase{"PathWithBlanksIsQuoted", "", "/opt/my apps/arkivo.exe",
                          "\"/opt/my apps/arkivo.exe\" insert -f \"%FILENAME%\" -c ISDP"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportCommand, QuotedProgramSplitsBackIntoOneArgument) {
  const std::string command = CommandForChosenProgram("", "/opt/my apps/Arkivo.exe");
  // The quotes added for the blank let SplitCommandLine and SplitExportCommand recover the whole
  // path as one token.
  EXPECT_EQ(SplitCommandLine(command).front(), "/opt/my apps/Arkivo.exe");
  EXPECT_EQ(SplitExportCommand(command).Program, "/opt/my apps/Arkivo.exe");
  EXPECT_EQ(SplitExportCommand("").Program, "");
}

TEST(ExportToFolder, TargetAndTheSameFolderInAnyLetterCase) {
  // The target is the folder joined with the document's file name.
  EXPECT_EQ(ExportTarget("/srv/Export", "/home/u/Faktura.isdoc"), "/srv/Export/Faktura.isdoc");
  const std::string doc = "/home/u/Doklady/Faktura.isdoc";
  EXPECT_TRUE(ExportsOntoItself(ExportTarget("/home/u/Doklady", doc), doc));
  // The sameness check ignores letter case, a trailing slash and ".." segments.
  EXPECT_TRUE(ExportsOntoItself(ExportTarget("/HOME/U/doklady/", doc), doc));
  EXPECT_TRUE(ExportsOntoItself(ExportTarget("/home/u/x/../Doklady", doc), doc));
  EXPECT_FALSE(ExportsOntoItself(ExportTarget("/home/u/Export", doc), doc));
}

TEST(ExportToFolder, CopyReplacesAnEarlierCopyAndReportsFailures) {
  TempDir dir;
  fs::create_directory(dir.File("out"));
  WriteFile(dir.File("a.isdoc"), "first");
  const std::string target = ExportTarget(dir.File("out"), dir.File("a.isdoc"));
  CopyToExportTarget(dir.File("a.isdoc"), target);
  WriteFile(dir.File("a.isdoc"), "second");
  // The second copy overwrites the first, as the read below proves.
  CopyToExportTarget(dir.File("a.isdoc"), target);
  EXPECT_EQ(ReadFile(target), "second");
  // A missing target folder raises EVelnor rather than failing silently.
  EXPECT_THROW(CopyToExportTarget(dir.File("a.isdoc"), dir.File("missing/a.isdoc")), EVelnor);
}

TEST(ExportToFolder, ASymlinkedFolderIsTheSameFolder) {
  TempDir dir;
  fs::create_directory(dir.File("docs"));
  fs::create_directory_symlink(dir.File("docs"), dir.File("link"));
  WriteFile(dir.File("docs/a.isdoc"), "x");
  // The folder reached through the link resolves to the real one, so exporting there counts as
  // onto itself.
  EXPECT_TRUE(ExportsOntoItself(ExportTarget(dir.File("link"), dir.File("docs/a.isdoc")), dir.File("docs/a.isdoc")));
}

}  // namespace
}  // namespace velnor::test
