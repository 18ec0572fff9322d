#pragma once
// The text of a progress line: what is being done, how far it got, how fast it goes and how long it
// still needs, in the chosen language. Pure: the facts come in, the line goes out, so that every
// layout is tested with made-up readings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tabulon {

struct ProgressFacts {
    std::u16string status;           // the worker's status text; empty: a generic "working"
    int64_t pos = 0;
    int64_t max = 0;                 // 0: no total known
    uint32_t unitBytes = 0;          // bytes of one position step; 0: the work counts items
    std::optional<double> stepsPerSecond;
    std::optional<double> secondsLeft;
    double elapsedSeconds = 0;       // since the work began; shown when no time left is known
};

enum class ProgressLayout {
    Terminal,  // with a bar, fitted into the given columns
    Log,       // the same facts without a bar, never cut: one line of a log
};

// The line as UTF-8, without a line end. A Terminal line takes at most `columns` display columns: the
// bar goes first when room is short, then the status text is cut, then the whole line.
std::string ProgressLineText(const ProgressFacts& facts, ProgressLayout layout, size_t columns = 0);

// "0:07", "12:05", "1:02:03": a duration rounded up to whole seconds.
std::string DurationText(double seconds);

}  // namespace tabulon
