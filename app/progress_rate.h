#pragma once
// The speed of the running work and the time it still needs, estimated from readings of its progress
// position taken by the display. The rate is the one of the last few seconds, so that a slow start or a
// stall shows in the estimate soon. Times are seconds of any steady clock, so tests give their own.

#include <cstdint>
#include <deque>
#include <optional>

namespace tabulon {

class ProgressRate {
public:
    static constexpr double kWindowSeconds = 10.0;
    // Readings spanning less than this give no rate: the first moments of a phase say little.
    static constexpr double kMinimumSpanSeconds = 1.0;

    // A reading of position `pos` of `max` (0: no total) in steps of `unitBytes` (0: items). A new total,
    // a new unit or a position that went back is a new phase of the work: the estimate starts afresh.
    void Add(double seconds, int64_t pos, int64_t max, uint32_t unitBytes);

    // Position steps per second over the readings of the last kWindowSeconds; none before
    // kMinimumSpanSeconds of readings of the phase.
    std::optional<double> StepsPerSecond() const;
    // Seconds until the position reaches the total at that rate; none without a total or a rate above 0.
    std::optional<double> SecondsLeft() const;

private:
    struct Reading {
        double seconds;
        int64_t pos;
    };
    std::deque<Reading> readings_;
    int64_t max_ = 0;
    uint32_t unitBytes_ = 0;
};

}  // namespace tabulon
