#include "app/error_text.h"

#include <cstring>

namespace tabulon {

std::string ErrorText(int error) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace tabulon
