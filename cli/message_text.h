#pragma once
// The command line's messages: texts of the string table in the chosen language, as UTF-8, with their
// "%s"/"%d" placeholders filled in order.

#include <fmt/core.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/strings.h"
#include "app/utf_text.h"

namespace tabulon::cli {

// Replaces each "%s" or "%d" of `format` by the next argument; "%%" gives "%". Arguments are copied
// byte for byte, so a path that is not UTF-8 reaches the terminal as the user gave it.
std::string FillText(std::string_view format, std::span<const std::string> args);

// The text of string `id` with its placeholders filled by `args` (anything fmt can print).
template <typename... Args>
std::string Message(int id, const Args&... args) {
    const std::array<std::string, sizeof...(Args)> texts {fmt::format("{}", args)...};
    return FillText(ToUtf8(LoadString(id)), texts);
}

// The string of a counted text: `one` for a count of 1, `many` otherwise.
inline int CountedId(uint64_t count, int one, int many) { return count == 1 ? one : many; }

}  // namespace tabulon::cli
