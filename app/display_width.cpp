/*
 * Measures and trims UTF-16 text in terminal columns. NextCode decodes surrogate pairs,
 * DisplayWidth assigns a width from fixed code-point ranges, DisplayColumns sums the widths, and
 * FitToColumns builds UTF-8 output until the next character would pass the room it has left.
 */
#include "app/display_width.h"

#include "common/utf8_text.h"

namespace tabulon {
namespace {

// The next character of `text` from `i` (advanced past it); a lone surrogate reads as U+FFFD.
char32_t NextCode(std::u16string_view text, size_t& i) {
    char32_t code = text[i++];
    if (code >= 0xD800 && code <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((code - 0xD800) << 10) + (text[i++] - 0xDC00);
    if (code >= 0xD800 && code <= 0xDFFF) return 0xFFFD;
    return code;
}

// The C0 controls, DEL, and the C1 controls.
bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

}  // namespace

int DisplayWidth(char32_t code) {
    // Combining diacritical marks, and zero-width space through the direction marks, take no
    // column.
    if ((code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F)) return 0;
    if ((code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF && code != 0x303F) ||
        (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) || (code >= 0xFE30 && code <= 0xFE4F) ||
        (code >= 0xFF00 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD))
        return 2;
    return 1;
}

size_t DisplayColumns(std::u16string_view text) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        const char32_t code = NextCode(text, i);
        // A control character counts as one column because FitToColumns prints it as a space.
        columns += IsControl(code) ? 1 : size_t(DisplayWidth(code));
    }
    return columns;
}

std::string FitToColumns(std::u16string_view text, size_t columns) {
    const bool cut = DisplayColumns(text) > columns;
    // Room for the "…" that marks the cut.
    const size_t room = cut ? (columns == 0 ? 0 : columns - 1) : columns;
    std::string out;
    size_t used = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t code = NextCode(text, i);
        if (IsControl(code)) code = U' ';
        const size_t width = size_t(DisplayWidth(code));
        // Stops at the first character that would overflow, so a wide character at the edge leaves
        // one column unused.
        if (used + width > room) break;
        AppendUtf8(out, code);
        used += width;
    }
    if (cut && columns > 0) AppendUtf8(out, U'…');
    return out;
}

}  // namespace tabulon
