#include "app/help_text.h"

#include <string_view>

#include "app/strings.h"
#include "app/utf_text.h"
#include "resources/embedded_resources.h"

namespace tabulon {

std::u16string HelpText() {
    const EmbeddedResource* resource = FindEmbeddedResource("HELP_TEXT_" + std::string(CurrentLanguage()));
    if (resource == nullptr) resource = FindEmbeddedResource("HELP_TEXT_zh");
    if (resource == nullptr) return {};
    return FromUtf8(std::string_view(reinterpret_cast<const char*>(resource->bytes.data()), resource->bytes.size()));
}

}  // namespace tabulon
