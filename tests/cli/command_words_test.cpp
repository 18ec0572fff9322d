// The first word of the command line: help, a missing or unknown command, and the exit statuses the help
// promises.

#include <gtest/gtest.h>

#include "support/test_environment.h"

namespace tabulon {
namespace {

using test::RunCommand;
using test::ShellQuote;

using test::Cli;

// The exact command list the messages end with; order and spacing matter because messages are
// compared as prefixes.
const char* const kCommandList = "sources, info, scan, save, recover, ls, preview, export, fragments";

TEST(CommandWords, MissingAndUnknownCommandsAreNamedWithTheList) {
    struct Case {
        std::string arguments;
        std::string message;
    };
    for (const Case& c : std::vector<Case> {
             {"", std::string("tabulon: give a command: ") + kCommandList + "\n"},
             {" bogus", std::string("tabulon: unknown command 'bogus'; the commands are: ") + kCommandList + "\n"},
             {" bogus scan", "tabulon: unknown command 'bogus'"},
             {" help nope", "tabulon: unknown command 'nope'"},
             // after the global options too
             {" --lang en --quiet", std::string("tabulon: give a command: ") + kCommandList + "\n"},
             {" --lang en bogus", std::string("tabulon: unknown command 'bogus'; the commands are: ") + kCommandList + "\n"},
             {" --quiet --lang=en help nope", "tabulon: unknown command 'nope'"},
         }) {
        SCOPED_TRACE(c.arguments);
        // Every case must exit with status 2, the usage error.
        auto result = RunCommand(Cli() + c.arguments + " 2>&1");
        EXPECT_EQ(result.exitStatus, 2) << result.output;
        // rfind(message, 0) returns 0 only when the output starts with the message, so this is a
        // prefix check.
        EXPECT_EQ(result.output.rfind(c.message, 0), 0u) << result.output;
        // The parser's generic "A subcommand is required" text must not appear alongside or
        // instead of the program's own message.
        EXPECT_EQ(result.output.find("A subcommand is required"), std::string::npos) << result.output;
    }
}

TEST(CommandWords, HelpPrintsTheHelpOfTheProgramOrOfOneCommand) {
    auto help = RunCommand(Cli() + " help 2>&1");
    EXPECT_EQ(help.exitStatus, 0) << help.output;
    // "help" and "--help" must print identical text, as must "help scan" and "scan --help" below.
    EXPECT_EQ(help.output, RunCommand(Cli() + " --help 2>&1").output);
    EXPECT_NE(help.output.find("Usage: tabulon [OPTIONS] SUBCOMMAND"), std::string::npos) << help.output;

    auto scan = RunCommand(Cli() + " help scan 2>&1");
    EXPECT_EQ(scan.exitStatus, 0) << scan.output;
    EXPECT_EQ(scan.output, RunCommand(Cli() + " scan --help 2>&1").output);
    EXPECT_NE(scan.output.find("--no-directories"), std::string::npos) << scan.output;
}

// Every status the program ends with is in the footer, and a usage error is one of them.
TEST(CommandWords, TheHelpListsTheExitStatuses) {
    const std::string help = RunCommand(Cli() + " --help").output;
    for (const char* status : {"0 done", "1 the work failed", "2 usage error", "130 stopped by Ctrl-C", "143 by SIGTERM"})
        EXPECT_NE(help.find(status), std::string::npos) << status << "\n" << help;
    // An unknown option to a known command is also a usage error with status 2.
    EXPECT_EQ(RunCommand(Cli() + " scan --no-such-option x 2>&1").exitStatus, 2);
}

}  // namespace
}  // namespace tabulon
