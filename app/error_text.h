#pragma once
// The reason behind a failed system call, as the user reads it in a message.

#include <string>

#include "fragment/records/record_succession_table.h"

namespace tabulon {

// The text of an errno value ("No space left on device", "Permission denied").
std::string ErrorText(int error);

// Why the record succession table could not be loaded, with its code, in the chosen language.
std::u16string SuccessionTableFailureText(SuccessionTableError error);

}  // namespace tabulon
