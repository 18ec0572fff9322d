/*
 * Converts between QString and UTF-16 standard strings, and fetches string-table texts as
 * QStrings, with or without placeholder arguments.
 */
#include "gui/ui_text.h"

#include <vector>

#include "app/strings.h"

namespace tabulon::gui {

QString FromU16(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

QString Text(int id) { return FromU16(LoadString(id)); }

QString Text(int id, std::initializer_list<QString> args) {
    // The UTF-16 copies are kept in `owned` for the whole call, because `views` points into them
    // and FormatText reads through those views.
    std::vector<std::u16string> owned;
    for (const QString& arg : args) owned.push_back(arg.toStdU16String());
    std::vector<std::u16string_view> views(owned.begin(), owned.end());
    return FromU16(FormatText(LoadString(id), std::span<const std::u16string_view>(views)));
}

}  // namespace tabulon::gui
