#pragma once
// How many terminal columns text takes: East Asian wide and full-width characters take two, combining
// marks none. Lines fitted to a terminal's width are measured with this, never in bytes or characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace tabulon {

// Terminal columns of one character: 2, 0 or 1.
int DisplayWidth(char32_t code);

// Columns of UTF-16 text (a broken surrogate counts as one column, like the U+FFFD shown for it).
size_t DisplayColumns(std::u16string_view text);

// `text` as UTF-8 in at most `columns` columns: cut with "…" when longer. Control characters become
// spaces, so that a name read from a disk cannot move the cursor or send a terminal escape.
std::string FitToColumns(std::u16string_view text, size_t columns);

}  // namespace tabulon
