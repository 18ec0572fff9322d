#pragma once
// Node ids name a node of the result tree for both front ends: the child indexes from the category,
// joined by "/" ("0" is the root category, "0/2/1" the second child of its third child).

#include <string>
#include <string_view>

#include "app/scan_context.h"

namespace tabulon {

// Null for an id that names no node (empty, not numbers, an index out of range).
ResultNode* FindNodeById(ScanContext& context, std::string_view id);

}  // namespace tabulon
