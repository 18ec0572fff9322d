#include <fmt/core.h>

#include <cstdio>

#include "cli/commands.h"
#include "cli/message_text.h"
#include "fragment/records/record_succession_table.h"

namespace tabulon::cli {

bool LoadStartupResources() {
    const SuccessionTableError error = LoadProcessSuccessionTable();
    if (error == SuccessionTableError::None) return true;
    const int reason = error == SuccessionTableError::ResourceNotFound    ? StringId::SuccessionTableMissing
                       : error == SuccessionTableError::ResourceNotLoaded ? StringId::SuccessionTableEmpty
                                                                          : StringId::SuccessionTableDamaged;
    fmt::print(stderr, "error: {}\n", Message(StringId::SuccessionTableNotLoaded, Message(reason), static_cast<int>(error)));
    return false;
}

}  // namespace tabulon::cli
