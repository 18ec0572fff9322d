/*
 * Picks the language of messages: an option of "en" or "zh" wins; otherwise the first non-empty of
 * LC_ALL, LC_MESSAGES and LANG decides. ApplyLanguageChoice rejects other non-empty options before
 * anything changes, then hands the choice to the string table.
 */
#include "app/language_choice.h"

#include <cstdlib>

#include "app/strings.h"

namespace tabulon {

EnvironmentLookup ProcessEnvironment() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

std::string MessagesLocale(const EnvironmentLookup& environment) {
    // The order in which the C library decides the language of messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = environment(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return {};
}

// A locale shorter than two characters, empty included, gives "en".
std::string_view LanguageOfLocale(std::string_view locale) { return locale.substr(0, 2) == "zh" ? "zh" : "en"; }

bool IsLanguageOption(std::string_view value) { return value == "en" || value == "zh"; }

std::string_view ChooseLanguage(std::string_view option, const EnvironmentLookup& environment) {
    // Returns a literal rather than `option`, so the result never refers to the caller's buffer.
    if (IsLanguageOption(option)) return option == "zh" ? "zh" : "en";
    return LanguageOfLocale(MessagesLocale(environment));
}

bool ApplyLanguageChoice(std::string_view option, const EnvironmentLookup& environment) {
    if (!option.empty() && !IsLanguageOption(option)) return false;
    SelectLanguage(ChooseLanguage(option, environment));
    return true;
}

}  // namespace tabulon
