/*
 * Looks up the player factory that media.so exports, once per process, and wraps the raw pointer
 * it returns in a unique_ptr.
 */
#include "calls/views/ringtone_player.h"

#include "platform/system/sibling_module.h"

#include <stdexcept>

namespace tandrell::calls {

std::unique_ptr<RingtonePlayer> makeMediaRingtonePlayer() {
    using Entry = RingtonePlayer* (*)();
    static const Entry entry = reinterpret_cast<Entry>(
        platform::system::siblingModuleSymbol(reinterpret_cast<const void*>(&makeMediaRingtonePlayer),
                                              {QStringLiteral("media.so")}, kRingtoneEntry));
    // A null lookup stays in the static, so later calls throw as well.
    if (entry == nullptr) {
        throw std::runtime_error("the media library media.so is missing");
    }
    return std::unique_ptr<RingtonePlayer>(entry());
}

}  // namespace tandrell::calls
