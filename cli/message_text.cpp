/*
 * Forwards to FillPlaceholders, which does the placeholder filling.
 */
#include "cli/message_text.h"

namespace tabulon::cli {

std::string FillText(std::string_view format, std::span<const std::string> args) { return FillPlaceholders(format, args); }

}  // namespace tabulon::cli
