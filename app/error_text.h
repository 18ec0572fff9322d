#pragma once
// The reason behind a failed system call, as the user reads it in a message.

#include <string>

namespace tabulon {

// The text of an errno value ("No space left on device", "Permission denied").
std::string ErrorText(int error);

}  // namespace tabulon
