#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <cstring>
#include <string>

#include "app/language_choice.h"
#include "cli/commands.h"
#include "cli/message_text.h"
#include "cli/progress_display.h"
#include "cli/run_report.h"
#include "common/version.h"

namespace tabulon::cli {

int& ExitStatus() {
    static int status = 0;
    return status;
}

namespace {

std::string CommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
}

// The first word must be a command: `help` (alone or before a command) prints the help, a missing or
// unknown word is named with the list of commands. Returns the exit status when the run ends here, or
// -1 to parse the arguments.
int CheckCommandWord(const CLI::App& app, int argc, char** argv) {
    // The global options may come first ("tabulon --lang zh scan ..."); a language given there already
    // speaks in what is said here (a value it does not know is refused later, by the parser).
    int first = 1;
    while (first < argc) {
        const std::string_view argument = argv[first];
        if (argument == "--quiet") {
            ++first;
        } else if (argument.rfind("--lang=", 0) == 0) {
            ApplyLanguageChoice(argument.substr(7));
            ++first;
        } else if (argument == "--lang") {
            if (first + 1 < argc) ApplyLanguageChoice(argv[first + 1]);
            first += 2;
        } else {
            break;
        }
    }
    if (first >= argc) {
        fmt::print(stderr, "tabulon: {}\n{}\n", Message(StringId::GiveACommand, CommandNames(app)), Message(StringId::RunHelpForMore));
        return 2;
    }
    const std::string word = argv[first];
    if (word == "help") {
        const CLI::App* command = nullptr;
        if (argc > first + 1) {
            try {
                command = app.get_subcommand(std::string(argv[first + 1]));
            } catch (const CLI::OptionNotFound&) {
                fmt::print(stderr, "tabulon: {}\n", Message(StringId::UnknownCommand, argv[first + 1], CommandNames(app)));
                return 2;
            }
        }
        fmt::print("{}", command ? command->help(app.get_name()) : app.help());
        return 0;
    }
    if (word.empty() || word[0] == '-') return -1;
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->get_name() == word) return -1;
    fmt::print(stderr, "tabulon: {}\n{}\n", Message(StringId::UnknownCommand, word, CommandNames(app)),
               Message(StringId::RunHelpForMore));
    return 2;
}

}  // namespace

}  // namespace tabulon::cli

int main(int argc, char** argv) {
    tabulon::cli::RememberCommandLine(argc, argv);
    // The locale speaks until --lang, read with the other options, says otherwise.
    tabulon::ApplyLanguageChoice({});
    if (!tabulon::cli::LoadStartupResources()) return 1;
    CLI::App app {"Tabulon: finds and recovers .xls workbooks on FAT volumes, disks and disk images.\n"
                  "Sources are only ever read, never written."};
    app.name("tabulon");
    app.require_subcommand(1);
    app.footer("Exit status: 0 done; 1 the work failed, with the reason on stderr: the source cannot be opened or\n"
               "holds nothing to read, a node id names no node, a disk is given as a workbook file, the target is\n"
               "refused or a file was not saved whole; 2 usage error: an unknown command, option or value;\n"
               "130 stopped by Ctrl-C (143 by SIGTERM): what was found before the stop is saved. A second Ctrl-C\n"
               "ends at once.");
    app.set_version_flag("--version", "tabulon " + std::string(tabulon::kVersion));
    // Global options are taken after the subcommand too ("tabulon scan IMAGE --lang zh").
    app.fallthrough();
    app.add_option_function<std::string>(
           "--lang", [](const std::string& language) { tabulon::ApplyLanguageChoice(language); },
           "Language of the messages: en (English) or zh (Chinese); default: from LC_ALL, LC_MESSAGES or LANG "
           "(zh* chooses Chinese, anything else English)")
        ->type_name("en|zh")
        ->check(CLI::Validator(
            [](std::string& value) {
                return tabulon::IsLanguageOption(value) ? std::string()
                                                        : tabulon::cli::Message(tabulon::StringId::LanguageRefused, value);
            },
            "", "language"))
        ->trigger_on_parse();
    app.add_flag_callback(
        "--quiet", [] { tabulon::cli::SetProgressQuiet(true); },
        "No progress output on stderr; errors and the final summary still print. Without it, long work shows a "
        "line redrawn in place on a terminal, or a plain line every 5 seconds into a file or pipe");
    tabulon::cli::AddSourcesCommand(app);
    tabulon::cli::AddInfoCommand(app);
    tabulon::cli::AddScanCommand(app);
    tabulon::cli::AddSaveCommand(app);
    tabulon::cli::AddRecoverCommand(app);
    tabulon::cli::AddLsCommand(app);
    tabulon::cli::AddPreviewCommand(app);
    tabulon::cli::AddExportCommand(app);
    tabulon::cli::AddFragmentsCommand(app);
    if (int status = tabulon::cli::CheckCommandWord(app, argc, argv); status >= 0) return status;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    return tabulon::cli::ExitStatus();
}
