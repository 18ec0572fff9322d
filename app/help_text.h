#pragma once
// The help dialog's text, compiled into the program as one resource per language (HELP_TEXT_<code>).

#include <string>

namespace tabulon {

// The text in the selected language, else the English, else the Chinese one; empty when the program
// has none.
std::u16string HelpText();

}  // namespace tabulon
