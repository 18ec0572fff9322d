#pragma once
// The progress of long work on stderr. On a terminal one line is redrawn in place at most ten times a
// second and cleared at the end; into a file or pipe (or on a terminal with TERM=dumb) a plain line is
// written every few seconds, so that a log shows the run is alive (work that ends sooner writes
// nothing); --quiet shows nothing.

#include <chrono>

#include "app/progress_rate.h"
#include "app/progress_state.h"

namespace tabulon::cli {

// --quiet: no progress output at all for the rest of the run.
void SetProgressQuiet(bool quiet);

class ProgressDisplay {
public:
    ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Takes a reading of `progress` and shows it when the interval has passed; called every few ms.
    void Tick(const ProgressState& progress);
    // Removes the terminal line, before anything else is printed.
    void Clear();

private:
    enum class Output { Terminal, Log, None };
    using Clock = std::chrono::steady_clock;

    void Show(const ProgressState& progress, Clock::time_point now);

    Output output_;
    std::chrono::milliseconds interval_;
    Clock::time_point start_;
    Clock::time_point next_;
    ProgressRate rate_;
    bool shown_ = false;
};

}  // namespace tabulon::cli
