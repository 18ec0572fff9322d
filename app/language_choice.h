#pragma once
// Which language the program speaks, one rule for both front ends: the locale of messages from the
// environment (LC_ALL, then LC_MESSAGES, then LANG: the first one set and non-empty) chooses Chinese
// when it starts with "zh" and English otherwise (C, C.UTF-8, en_US, nothing set); a language given on
// the command line ("en" or "zh") overrides it.

#include <functional>
#include <string>
#include <string_view>

namespace tabulon {

// Reads an environment variable: its value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The process's own environment.
EnvironmentLookup ProcessEnvironment();

// The locale that names the language of messages, or empty when none of the variables is set.
std::string MessagesLocale(const EnvironmentLookup& environment);

// "zh" for a locale starting with "zh", otherwise "en".
std::string_view LanguageOfLocale(std::string_view locale);

// True for the values a language option accepts: "en" and "zh".
bool IsLanguageOption(std::string_view value);

// The language of this run: `option` when it is given (non-empty), else the environment's.
std::string_view ChooseLanguage(std::string_view option, const EnvironmentLookup& environment);

// Selects the chosen language in the string table; false (nothing changed) for an option value that
// IsLanguageOption refuses.
bool ApplyLanguageChoice(std::string_view option, const EnvironmentLookup& environment = ProcessEnvironment());

}  // namespace tabulon
