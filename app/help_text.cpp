/*
 * Picks the help resource for the current language, falling back to English and then Chinese, and
 * converts its UTF-8 bytes to UTF-16.
 */
#include "app/help_text.h"

#include <string_view>

#include "app/strings.h"
#include "app/utf_text.h"
#include "resources/embedded_resources.h"

namespace tabulon {

std::u16string HelpText() {
    const EmbeddedResource* resource = nullptr;
    for (std::string_view language : {CurrentLanguage(), std::string_view("en"), std::string_view("zh")}) {
        resource = FindEmbeddedResource("HELP_TEXT_" + std::string(language));
        // The first language whose resource exists is used.
        if (resource != nullptr) break;
    }
    if (resource == nullptr) return {};
    return FromUtf8(std::string_view(reinterpret_cast<const char*>(resource->bytes.data()), resource->bytes.size()));
}

}  // namespace tabulon
