#include "cli/message_text.h"

namespace tabulon::cli {

std::string FillText(std::string_view format, std::span<const std::string> args) {
    std::string out;
    out.reserve(format.size() + 64);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if ((format[i + 1] == 's' || format[i + 1] == 'd') && next != args.end()) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

}  // namespace tabulon::cli
