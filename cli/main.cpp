#include <CLI/CLI.hpp>
#include <string>

#include "app/language_choice.h"
#include "cli/commands.h"
#include "cli/message_text.h"
#include "cli/run_report.h"
#include "common/version.h"

namespace tabulon::cli {

int& ExitStatus() {
    static int status = 0;
    return status;
}

}  // namespace tabulon::cli

int main(int argc, char** argv) {
    tabulon::cli::RememberCommandLine(argc, argv);
    // The locale speaks until --lang, read with the other options, says otherwise.
    tabulon::ApplyLanguageChoice({});
    if (!tabulon::cli::LoadStartupResources()) return 1;
    CLI::App app {"Tabulon: finds and recovers .xls workbooks on FAT volumes, disks and disk images.\n"
                  "Sources are only ever read, never written."};
    app.require_subcommand(1);
    app.footer("Exit status: 0 done (every file saved whole); 1 the source cannot be opened, the target is refused\n"
               "or a file was not saved whole; 2 usage error; 130 stopped by Ctrl-C (143 by SIGTERM): what was\n"
               "found before the stop is saved. A second Ctrl-C ends at once.");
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
    tabulon::cli::AddSourcesCommand(app);
    tabulon::cli::AddInfoCommand(app);
    tabulon::cli::AddScanCommand(app);
    tabulon::cli::AddSaveCommand(app);
    tabulon::cli::AddRecoverCommand(app);
    tabulon::cli::AddLsCommand(app);
    tabulon::cli::AddPreviewCommand(app);
    tabulon::cli::AddExportCommand(app);
    tabulon::cli::AddFragmentsCommand(app);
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
