// Loading a stored record-succession table from arbitrary bytes, then asking it.
#include <cstdint>
#include <span>

#include "fragment/records/record_succession_table.h"
#include "resources/embedded_resources.h"

// Builds a fresh table per input and loads it from the raw bytes, which are wrapped as a resource
// named "fuzz".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tabulon::RecordSuccessionTable table;
    const tabulon::EmbeddedResource resource {"fuzz", std::span(data, size)};
    if (table.Load(&resource) == tabulon::SuccessionTableError::None) {
        for (const auto& entry : table.Entries()) {
            // The uint16_t cast turns a successor past 0xFFFF back to 0, so the lowest type is
            // asked about too.
            volatile bool follows = table.MayFollow(entry.type, uint16_t(entry.type + 1));
            // The volatile stores keep both calls from being dropped as unused results; the length
            // arguments are the same fixed values for every entry.
            volatile uint32_t length = table.LengthOf(entry.type, 7, 4095, 4096);
            (void)follows;
            (void)length;
        }
    }
    return 0;
}
