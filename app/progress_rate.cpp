#include "app/progress_rate.h"

#include <algorithm>

namespace tabulon {

void ProgressRate::Add(double seconds, int64_t pos, int64_t max, uint32_t unitBytes) {
    if (max != max_ || unitBytes != unitBytes_ || (!readings_.empty() && pos < readings_.back().pos)) {
        readings_.clear();
        max_ = max;
        unitBytes_ = unitBytes;
    }
    // A clock reading older than the last one is ignored rather than allowed to give a negative span.
    if (!readings_.empty() && seconds < readings_.back().seconds) return;
    readings_.push_back({seconds, pos});
    // Keep one reading at or before the window's start, so that the window is spanned whole.
    while (readings_.size() > 2 && readings_[1].seconds <= seconds - kWindowSeconds) readings_.pop_front();
}

std::optional<double> ProgressRate::StepsPerSecond() const {
    if (readings_.size() < 2) return std::nullopt;
    const double span = readings_.back().seconds - readings_.front().seconds;
    if (span < kMinimumSpanSeconds) return std::nullopt;
    return double(readings_.back().pos - readings_.front().pos) / span;
}

std::optional<double> ProgressRate::SecondsLeft() const {
    const std::optional<double> rate = StepsPerSecond();
    if (max_ <= 0 || !rate || *rate <= 0) return std::nullopt;
    return double(std::max<int64_t>(0, max_ - readings_.back().pos)) / *rate;
}

}  // namespace tabulon
