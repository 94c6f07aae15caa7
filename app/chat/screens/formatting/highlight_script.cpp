#include "chat/screens/formatting/highlight_script.h"

#include "platform/system/sibling_module.h"

namespace tandrell::chat::screens {
namespace {

using Create = HighlightScript* (*)();

// Beside the application library, or in the "data" folder of a program that links the chat screens.
Create entry() {
    static const Create create = reinterpret_cast<Create>(platform::system::siblingModuleSymbol(
        reinterpret_cast<const void*>(&loadHighlightScript),
        {QStringLiteral("highlight_script.so"), QStringLiteral("data/highlight_script.so")},
        kHighlightScriptEntry));
    return create;
}

}  // namespace

std::unique_ptr<HighlightScript> loadHighlightScript() {
    const Create create = entry();
    return std::unique_ptr<HighlightScript>(create != nullptr ? create() : nullptr);
}

}  // namespace tandrell::chat::screens
