/*
 * Turns an errno value into readable text with the GNU strerror_r, and turns a succession-table
 * load error into a message in the chosen language that combines a reason with the numeric code.
 */
#include "app/error_text.h"

#include <cstring>

#include "app/strings.h"
#include "app/utf_text.h"

namespace tabulon {

std::string ErrorText(int error) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    // If strerror_r gives no text, the result is a fallback such as "error 28".
    return text != nullptr ? std::string(text) : "error " + std::to_string(error);
}

std::u16string SuccessionTableFailureText(SuccessionTableError error) {
    // ResourceNotFound reads as missing and ResourceNotLoaded as empty; every other value reads as
    // damaged.
    const int reason = error == SuccessionTableError::ResourceNotFound    ? StringId::SuccessionTableMissing
                       : error == SuccessionTableError::ResourceNotLoaded ? StringId::SuccessionTableEmpty
                                                                          : StringId::SuccessionTableDamaged;
    return FormatText(LoadString(StringId::SuccessionTableNotLoaded),
                      {LoadString(reason), FromUtf8(std::to_string(static_cast<int>(error)))});
}

}  // namespace tabulon
