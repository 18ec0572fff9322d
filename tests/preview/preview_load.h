#pragma once
// Loads workbook bytes into the preview reader the way the tests need it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "preview/preview_workbook.h"

namespace tabulon::test {

// The preview of `bytes`, read from an exactly sized copy so that AddressSanitizer sees any read past
// the end.
inline PreviewContent LoadBytes(const std::vector<uint8_t>& bytes) {
    PreviewWorkbook workbook;
    auto exact = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    workbook.Load(exact.get(), bytes.size());
    return workbook.Snapshot();
}

}  // namespace tabulon::test
