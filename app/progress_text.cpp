/*
 * Builds one progress line from ProgressFacts: a status text, a percent and a 20-cell bar when a
 * total is known, a position in items or MiB, a rate, and either time left or time elapsed. Each
 * number part comes from a small helper, and Joined puts two-space gaps between them and skips
 * empty ones, so any helper can drop out by returning an empty string. ProgressLineText clamps the
 * position once and hands it to the percent, Position and Bar. For the Terminal layout it then
 * tries the whole line, then leaves out the bar, then cuts the status, and last fits everything
 * into the columns.
 */
#include "app/progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/display_width.h"
#include "app/strings.h"
#include "app/utf_text.h"

namespace tabulon {
namespace {

constexpr size_t kBarCells = 20;
// A status text is cut to no fewer columns than this before the numbers are given up.
constexpr size_t kMinimumStatusColumns = 8;
// Estimates beyond this are noise, not a promise.
constexpr double kLongestTimeLeft = 100.0 * 3600;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::u16string_view kGap = u"  ";

template <typename... Args>
std::u16string Printed(const char* format, Args... args) {
    // snprintf returns the length it would have needed, or a negative value on failure. Clamping
    // to 0..63 keeps a long or failed format from reading past the text in the buffer.
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    return FromUtf8(std::string_view(buffer, size_t(std::clamp(length, 0, int(sizeof buffer) - 1))));
}

// Whole numbers at and above 100 (and for items, at and above 10); one decimal below.
std::u16string Amount(double value, double wholeFrom) {
    return value >= wholeFrom ? Printed("%.0f", value) : Printed("%.1f", value);
}

// Puts `value` into the string-table text of `id` as its only argument.
std::u16string Filled(int id, std::u16string_view value) { return FormatText(LoadString(id), {value}); }

std::u16string Position(const ProgressFacts& facts, int64_t pos) {
    if (facts.unitBytes == 0) {
        if (facts.max > 0) return Printed("%lld/%lld", (long long)pos, (long long)facts.max);
        return pos > 0 ? Printed("%lld", (long long)pos) : std::u16string();
    }
    // A step of 4096 bytes gives a unit of 4096/1048576 = 0.00390625, so position 512 prints as
    // 2.0 MiB.
    const double unit = double(facts.unitBytes) / kMiB;
    if (facts.max > 0) return Printed("%.1f/%.1f MiB", double(pos) * unit, double(facts.max) * unit);
    return pos > 0 ? Printed("%.1f MiB", double(pos) * unit) : std::u16string();
}

std::u16string Rate(const ProgressFacts& facts) {
    // A missing, infinite, NaN or negative rate shows nothing.
    if (!facts.stepsPerSecond || !std::isfinite(*facts.stepsPerSecond) || *facts.stepsPerSecond < 0) return {};
    // Work that counts nothing (a search that only names what it found) has no rate to show.
    if (facts.max == 0 && facts.pos == 0) return {};
    if (facts.unitBytes == 0) return Filled(StringId::ProgressItemsPerSecond, Amount(*facts.stepsPerSecond, 10));
    // A rate below 100 MiB/s keeps one decimal. For example, 3 steps of 65536 bytes per second is
    // 0.1875 MiB/s, which prints as 0.2.
    return Filled(StringId::ProgressMiBPerSecond, Amount(*facts.stepsPerSecond * facts.unitBytes / kMiB, 100));
}

std::u16string Time(const ProgressFacts& facts) {
    // Time left needs a known total and a finite estimate from 0 to 100 hours. Otherwise the
    // elapsed time is shown instead.
    if (facts.max > 0 && facts.secondsLeft && std::isfinite(*facts.secondsLeft) && *facts.secondsLeft >= 0 &&
        *facts.secondsLeft <= kLongestTimeLeft)
        return Filled(StringId::ProgressTimeLeft, FromUtf8(DurationText(*facts.secondsLeft)));
    // Whole seconds gone, not begun: a run of 0.2 s has taken 0:00.
    const double elapsed = std::isfinite(facts.elapsedSeconds) ? std::floor(std::max(0.0, facts.elapsedSeconds)) : 0;
    return Filled(StringId::ProgressElapsed, FromUtf8(DurationText(elapsed)));
}

std::u16string Bar(int64_t pos, int64_t max) {
    // Bar is called only with max above 0 and pos already clamped to 0..max, so filled lies in
    // 0..20. For example, pos 7 of max 10 gives 7*20/10 = 14 '#' cells and 6 '-' cells.
    const size_t filled = size_t(pos * int64_t(kBarCells) / max);
    return u"[" + std::u16string(filled, u'#') + std::u16string(kBarCells - filled, u'-') + u"]";
}

std::u16string Joined(const std::vector<std::u16string>& parts) {
    std::u16string line;
    for (const std::u16string& part : parts) {
        if (part.empty()) continue;
        if (!line.empty()) line += kGap;
        line += part;
    }
    return line;
}

}  // namespace

std::string DurationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Capping at 1e9 keeps the cast in range. ceil rounds up, so 0.2 s prints as 0:01 here, while
    // Time floors the elapsed value first and gets 0:00.
    const auto whole = static_cast<long long>(std::ceil(std::min(seconds, 1e9)));
    char buffer[32];
    // Below an hour the format is minutes and seconds, so 725 s gives 12:05. From an hour on it
    // adds hours, so 3723 s gives 1:02:03.
    if (whole < 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", whole / 60, whole % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return buffer;
}

std::string ProgressLineText(const ProgressFacts& facts, ProgressLayout layout, size_t columns) {
    const std::u16string status = facts.status.empty() ? std::u16string(LoadString(StringId::ProgressWorking)) : facts.status;
    // A worker's position may pass its total for a moment; the line never shows more than all.
    const int64_t pos = std::max<int64_t>(0, facts.max > 0 ? std::min(facts.pos, facts.max) : facts.pos);
    // Integer division truncates, so pos 3 of max 8 gives 300/8 = 37%.
    const std::u16string percent = facts.max > 0 ? Printed("%d%%", int(pos * 100 / facts.max)) : std::u16string();
    const std::u16string numbers = Joined({percent, Position(facts, pos), Rate(facts), Time(facts)});
    // The Log layout leaves out the bar and passes SIZE_MAX as the column count.
    if (layout == ProgressLayout::Log) return FitToColumns(Joined({status, numbers}), SIZE_MAX);

    const std::u16string bar = facts.max > 0 ? Bar(pos, facts.max) : std::u16string();
    const std::u16string whole = Joined({status, bar, numbers});
    if (DisplayColumns(whole) <= columns) return FitToColumns(whole, columns);
    // The numbers plus one gap take these columns, and the status keeps what is left if that is at
    // least kMinimumStatusColumns. For example, with numbers of 38 columns and 60 columns in all,
    // the status is cut to 20. With 45 columns, 45 is less than 48, so the fallback below is used.
    const size_t numberColumns = DisplayColumns(numbers) + kGap.size();
    if (columns >= numberColumns + kMinimumStatusColumns)
        return FitToColumns(status, columns - numberColumns) + ToUtf8(kGap) + ToUtf8(numbers);
    // Too narrow even for the numbers and a short status, so the status-and-numbers line is fitted
    // as a whole.
    return FitToColumns(Joined({status, numbers}), columns);
}

}  // namespace tabulon
