#pragma once
// What a long-running scan of an analyser reports while it runs, and the user's stop request it polls.
// The application's progress state hands one of these to the analyser; the scan writes the counters
// and reads the stop flag once per unit of work. Relaxed atomics: the window only displays the values.

#include <atomic>
#include <cstdint>

namespace tabulon {

struct ScanProgress {
    std::atomic<int32_t> progressMax {0};
    std::atomic<int32_t> progressPos {0};
    // Bytes of the source one position step covers, so that the display can give a rate in MiB/s; 0 when
    // the work counts items (files, table entries).
    std::atomic<uint32_t> progressUnitBytes {0};
    std::atomic<uint32_t> stopRequested {0};

    bool StopRequested() const { return stopRequested.load(std::memory_order_relaxed) != 0; }
    // A new total; `unitBytes` as for progressUnitBytes, reset with every total so that a later phase
    // never inherits an earlier phase's unit.
    void SetMax(int32_t value, uint32_t unitBytes = 0) {
        progressUnitBytes.store(unitBytes, std::memory_order_relaxed);
        progressMax.store(value, std::memory_order_relaxed);
    }
    void SetPos(int32_t value) { progressPos.store(value, std::memory_order_relaxed); }
};

}  // namespace tabulon
