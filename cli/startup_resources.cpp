/*
 * Loads the process succession table at startup; on failure it prints the error text, converted to
 * UTF-8, to stderr and returns false.
 */
#include <fmt/core.h>

#include <cstdio>

#include "app/error_text.h"
#include "app/utf_text.h"
#include "cli/commands.h"

namespace tabulon::cli {

bool LoadStartupResources() {
    const SuccessionTableError error = LoadProcessSuccessionTable();
    if (error == SuccessionTableError::None) return true;
    fmt::print(stderr, "error: {}\n", ToUtf8(SuccessionTableFailureText(error)));
    return false;
}

}  // namespace tabulon::cli
