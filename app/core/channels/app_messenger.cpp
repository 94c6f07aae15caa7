/*
 * Keeps one messenger wrapper for the whole process; setting another, or null, destroys the
 * previous wrapper, so a pointer from appMessenger() must not be kept across a set.
 */
#include "core/channels/app_messenger.h"

#include <memory>

namespace tandrell::core {
namespace {

std::unique_ptr<ue::BinaryMessenger>& holder() {
    static std::unique_ptr<ue::BinaryMessenger> messenger;
    return messenger;
}

}  // namespace

ue::BinaryMessenger* appMessenger() {
    return holder().get();
}

void setAppMessenger(UeMessengerRef messenger) {
    holder() = messenger != nullptr ? std::make_unique<ue::BinaryMessenger>(messenger) : nullptr;
}

}  // namespace tandrell::core
