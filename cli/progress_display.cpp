#include "cli/progress_display.h"

#include <fmt/core.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/progress_text.h"

namespace tabulon::cli {
namespace {

std::atomic<bool> quiet {false};

constexpr std::chrono::milliseconds kTerminalInterval {100};
// The first terminal line waits a little: work that ends at once leaves no flicker.
constexpr std::chrono::milliseconds kTerminalFirstDelay {300};
constexpr std::chrono::milliseconds kLogInterval {5000};
constexpr size_t kDefaultColumns = 80;

// Tests shorten the intervals and the terminal's first delay through TABULON_PROGRESS_TEST_DELAY_MS
// (1 ms to 10 min), so that a run of a fraction of a second shows its lines, however fast the machine;
// `usual` otherwise.
std::chrono::milliseconds TestDelayOr(std::chrono::milliseconds usual) {
    const char* text = std::getenv("TABULON_PROGRESS_TEST_DELAY_MS");
    if (text == nullptr || *text == '\0') return usual;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 600000) return usual;
    return std::chrono::milliseconds(value);
}

// The terminal's width; the last column stays empty, since writing into it makes some terminals wrap.
size_t LineColumns() {
    winsize size {};
    const size_t columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : kDefaultColumns;
    return columns - 1;
}

// A terminal that can move back to the line's start and clear it; a "dumb" one (an editor's shell
// buffer) shows escapes as text, so it gets the plain lines of a log.
bool RedrawingTerminal() {
    if (isatty(STDERR_FILENO) != 1) return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::string_view(term) != "dumb";
}

}  // namespace

void SetProgressQuiet(bool value) { quiet.store(value); }

ProgressDisplay::ProgressDisplay()
    : output_(quiet.load() ? Output::None : RedrawingTerminal() ? Output::Terminal : Output::Log),
      interval_(TestDelayOr(output_ == Output::Terminal ? kTerminalInterval : kLogInterval)),
      start_(Clock::now()),
      next_(start_ + (output_ == Output::Terminal ? TestDelayOr(kTerminalFirstDelay) : interval_)) {}

void ProgressDisplay::Tick(const ProgressState& progress) {
    if (output_ == Output::None) return;
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    rate_.Add(seconds, progress.Pos(), progress.Max(), progress.UnitBytes());
    if (now < next_) return;
    // Never more than one line per interval, however late this call comes.
    next_ = now + interval_;
    Show(progress, now);
}

void ProgressDisplay::Show(const ProgressState& progress, Clock::time_point now) {
    ProgressFacts facts;
    facts.status = progress.StatusText();
    facts.pos = progress.Pos();
    facts.max = progress.Max();
    facts.unitBytes = progress.UnitBytes();
    facts.stepsPerSecond = rate_.StepsPerSecond();
    facts.secondsLeft = rate_.SecondsLeft();
    facts.elapsedSeconds = std::chrono::duration<double>(now - start_).count();
    if (output_ == Output::Terminal) {
        fmt::print(stderr, "\r\033[K{}", ProgressLineText(facts, ProgressLayout::Terminal, LineColumns()));
        shown_ = true;
    } else {
        fmt::print(stderr, "tabulon: {}\n", ProgressLineText(facts, ProgressLayout::Log));
    }
    std::fflush(stderr);
}

void ProgressDisplay::Clear() {
    if (shown_) {
        fmt::print(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    shown_ = false;
}

}  // namespace tabulon::cli
