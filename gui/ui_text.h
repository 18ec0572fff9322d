#pragma once
// The string table's texts as QStrings: the window shows no literal of its own.

#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>

namespace tabulon::gui {

QString FromU16(std::u16string_view text);
std::u16string ToU16(const QString& text);
// The text of a string id; with arguments, its "%s"/"%d" placeholders filled in order.
QString Text(int id);
QString Text(int id, std::initializer_list<QString> args);

}  // namespace tabulon::gui
