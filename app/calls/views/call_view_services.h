#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace platform::ui {
class Router;
}  // namespace platform::ui

namespace tandrell::chat {
class ChatCubit;
}  // namespace tandrell::chat

namespace tandrell::calls {

class CallCubit;
class VoipCubit;

// What the call views read and drive: the call engine, the call record holder, the chat engine (for the
// call's conversation picture), the session and the router. The views keep no call data of their own.
struct CallViewServices {
    VoipCubit* voip = nullptr;
    CallCubit* calls = nullptr;
    // None: no conversation pictures.
    chat::ChatCubit* chat = nullptr;
    std::function<bool()> isSignedIn;
    // The application's router; none while it does not exist.
    std::function<platform::ui::Router*()> router;
    // The engine's media operations: mute with the call's uuid and the wanted flag; start or stop sharing.
    std::function<QCoro::Task<void>(std::string uuid, bool mute)> muteCall;
    std::function<QCoro::Task<void>()> toggleScreenSharing;
    // Whether the server has the call in a final status; false on any failure.
    std::function<QCoro::Task<bool>(std::string uuid)> isCallFinished;
    // A quality badge for the call's audio room (outbound or inbound); none leaves the slot empty.
    std::function<QWidget*(bool outbound, QWidget* parent)> qualityBadge;
    // Whether the platform asks for fewer animations.
    std::function<bool()> reduceAnimations;

    bool signedIn() const { return isSignedIn && isSignedIn(); }
    platform::ui::Router* currentRouter() const { return router ? router() : nullptr; }

    // The process's services from the provider the service locator sets; empty before.
    static CallViewServices shared();
    static void setSharedProvider(std::function<CallViewServices()> provider);
};

// Whether the platform asks for fewer animations, where it can tell; false otherwise.
bool systemReducesAnimations();

}  // namespace tandrell::calls
