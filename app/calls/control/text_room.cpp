/*
 * Attaches the gateway's text-room plugin, answers its offer, joins the room once the data channel
 * opens and turns room messages into remote-control commands. A text goes through channelText(),
 * onRoomMessage() and onCommand(), which checks the grant and the sender before queueing; the
 * queue asks stillAllowed() again and then hands the command to the handler through runCommand().
 * The coroutines share handle_ and the lifetime token, and after a wait they must check that the
 * room still exists before they touch a member. disposeTextRoom() ends one session and leaves the
 * object usable for another setup, whereas the destructor ends the lifetime itself.
 */
#include "calls/control/text_room.h"

#include "calls/control/remote_control_grant.h"
#include "calls/engine_line.h"
#include "calls/media/media_handle.h"
#include "platform/async/spawn.h"
#include "platform/gateway/gateway_session.h"
#include "platform/gateway/plugin_event.h"
#include "platform/gateway/text_room_events.h"
#include "platform/gateway/uuid.h"
#include "platform/rtc/data_channel.h"
#include "platform/rtc/peer_connection.h"
#include "platform/system/console_line.h"
#include "remote_control/remote_control_handler.h"

#include <stdexcept>

namespace tandrell::calls {

using platform::rtc::DataChannel;
using platform::rtc::DataChannelState;
namespace textroom = platform::gateway::textroom;

void textRoomLine(std::string_view text) {
    platform::system::printLine("[TextRoom] " + std::string(text));
}

namespace {

std::string text(const QString& value) {
    return value.toStdString();
}

// What a log line may tell of a room text: its size, never its content.
std::string sizeOf(const QString& value) {
    return std::to_string(value.size()) + " characters";
}

}  // namespace

TextRoom::TextRoom(remote_control::RemoteControlHandler& handler, RemoteControlGrant& grant,
                   OngoingCall ongoingCall, QObject* parent)
    : QObject(parent),
      handler_(handler),
      grant_(grant),
      ongoingCall_(std::move(ongoingCall)),
      queue_([this](remote_control::RemoteControlEvent event) { return runCommand(std::move(event)); },
             [this](const QString& from) { return stillAllowed(from); },
             [](const std::string& line) { textRoomLine(line); }) {
    // A revoked grant empties the queue at once; without this the waiting commands would stay
    // there until their turn came and the check refused them.
    connect(&grant_, &RemoteControlGrant::revoked, this, [this] { queue_.dropWaiting(); });
}

TextRoom::~TextRoom() {
    // Ended first, so that a coroutine still waiting on the gateway or the channel finds the room
    // gone when it resumes and leaves the members alone.
    lifetime_.end();
    cancelListeners();
}

QCoro::Task<void> TextRoom::setupTextRoom(Setup setup) {
    auto alive = lifetime_.token();
    QPointer<platform::gateway::GatewaySession> session = setup.session;
    if (handle_) {
        textRoomLine("Already active, skipping");
        co_return;
    }
    try {
        if (!session) {
            throw std::runtime_error("no gateway session");
        }
        QCoro::Task<platform::gateway::PluginHandle*> attaching =
            session->attach(QString::fromUtf8(platform::gateway::kTextRoomPlugin));
        platform::gateway::PluginHandle* plugin = co_await attaching;
        if (alive.gone("text room attach")) {
            co_return;
        }
        // Asked a second time because another setup may have finished attaching during the wait.
        // The first handle stays, and the surplus plugin is disposed here since nothing else would
        // own it.
        if (handle_) {
            plugin->dispose();
            textRoomLine("Already active, skipping");
            co_return;
        }
        // Stored before the negotiation, so active() is already true and a setup that starts
        // meanwhile backs off. disposeTextRoom() can also reach the handle at this stage.
        handle_ = std::make_unique<MediaHandle>(plugin, std::move(setup.rtc));
        textRoomLine("Plugin attached, handle=" + std::to_string(plugin->id()));
        QCoro::Task<void> negotiating = negotiate(std::move(setup.callId), std::move(setup.pin));
        co_await negotiating;
        if (alive.gone("text room setup")) {
            co_return;
        }
        textRoomLine("Listeners registered, waiting for data channel open...");
    } catch (...) {
        if (alive.gone("text room setup")) {
            co_return;
        }
        textRoomLine("Setup failed: " + failureText(std::current_exception()));
    }
}

QCoro::Task<void> TextRoom::negotiate(std::string callId, std::string pin) {
    auto alive = lifetime_.token();
    // Kept to compare with handle_ after each wait: a different or null value means that the room
    // was disposed or set up anew in between, and this negotiation must stop.
    MediaHandle* handle = handle_.get();
    QCoro::Task<platform::gateway::PluginEvent> setting = handle->send({{"request", "setup"}});
    platform::gateway::PluginEvent reply = co_await setting;
    // The token has to come first in the condition: if the room itself is gone, handle_ may not be
    // read, and the || stops before it.
    if (alive.gone("text room setup request") || handle_.get() != handle) {
        throw std::runtime_error("text room disposed during setup");
    }
    textRoomLine("setup() complete, JSEP negotiation in progress...");
    // The gateway makes the offer here and the room only answers, so a reply without one leaves
    // nothing to negotiate.
    if (!reply.jsep || reply.jsep->type != QStringLiteral("offer")) {
        throw std::runtime_error("the gateway sent no offer");
    }
    platform::rtc::PeerConnection* pc = handle->peerConnection();
    QCoro::Task<> applying =
        pc->setRemoteDescription({platform::rtc::SessionDescription::Type::Offer, reply.jsep->sdp});
    co_await applying;
    if (alive.gone("text room offer") || handle_.get() != handle) {
        throw std::runtime_error("text room disposed during setup");
    }
    platform::rtc::DataChannelInit init;
    init.protocol = QString::fromUtf8(kProtocol);
    DataChannel* channel = pc->createDataChannel(QString::fromUtf8(kLabel), init);
    QPointer<DataChannel> guarded = channel;
    // send_ can outlive the channel, hence the guarded pointer. Once the channel is destroyed the
    // call throws, and joinTextRoom() turns that into a "Join failed" line.
    listen(std::move(callId), std::move(pin), [guarded](QString message) -> QCoro::Task<> {
        if (!guarded) {
            throw std::runtime_error("data channel closed");
        }
        return guarded->send(message);
    });
    // Connected before the answer is sent. The channel can't open until the gateway has that
    // answer, so the Open state that triggers the join can't slip past.
    subscriptions_.push_back(
        connect(channel, &DataChannel::stateChanged, this, &TextRoom::channelStateChanged));
    subscriptions_.push_back(connect(channel, &DataChannel::textMessage, this, &TextRoom::channelText));
    subscriptions_.push_back(
        connect(channel, &DataChannel::binaryMessage, this, [this] { channelBinary(); }));

    QCoro::Task<platform::rtc::SessionDescription> answering = pc->createAnswer();
    platform::rtc::SessionDescription answer = co_await answering;
    if (alive.gone("text room answer") || handle_.get() != handle) {
        throw std::runtime_error("text room disposed during setup");
    }
    QCoro::Task<> local = pc->setLocalDescription(answer);
    co_await local;
    // The ack goes through the inner plugin handle, which may be missing even while the outer one
    // is still in place, so it is checked as well.
    if (alive.gone("text room answer") || handle_.get() != handle || !handle->handle()) {
        throw std::runtime_error("text room disposed during setup");
    }
    // The ack carries the local answer back to the gateway and completes the exchange that "setup"
    // began.
    QCoro::Task<platform::gateway::PluginEvent> acking =
        handle->handle()->send({{"request", "ack"}}, platform::gateway::Jsep{answer.typeName(), answer.sdp});
    co_await acking;
}

// Only stores what a later Open will use; nothing is sent yet. The call id serves as the room
// name, and a second call replaces all three values.
void TextRoom::listen(std::string callId, std::string pin, Send send) {
    callId_ = std::move(callId);
    pin_ = std::move(pin);
    send_ = std::move(send);
}

void TextRoom::channelStateChanged(DataChannelState state) {
    textRoomLine("Data channel state: " + text(platform::rtc::toString(state)));
    if (state == DataChannelState::Open) {
        // Initialization and join are started side by side, since a slot can't wait for them and
        // neither needs the other's result. Each further Open runs both again, while a closed
        // channel is only logged and keeps the handle.
        platform::async::spawn(handler_.initialize(), "[TextRoom] remote control initialize");
        textRoomLine("Data channel OPEN, now joining room");
        platform::async::spawn(joinTextRoom(QString::fromStdString(callId_.value_or("")),
                                            QString::fromStdString(pin_.value_or(""))),
                               "[TextRoom] join");
    } else if (state == DataChannelState::Closing || state == DataChannelState::Closed) {
        textRoomLine("Data channel closed");
    }
}

QCoro::Task<void> TextRoom::joinTextRoom(QString room, QString pin) {
    auto alive = lifetime_.token();
    try {
        textRoomLine("Attempting to create/join room: " + text(room));
        // The prefix and the first eight characters of a UUID, for example "app_1f2e3d4c". The
        // name is stored before the join goes out, so it is already there to compare senders with
        // when messages arrive.
        const QString username = QStringLiteral("app_") + platform::gateway::newUuid().left(8);
        username_ = username;
        const auto join = textroom::joinRequest(platform::gateway::newUuid(), room, pin, username,
                                                QString::fromUtf8(kDisplay));
        textRoomLine("Sending join as " + text(username) + " to room " + text(room));
        // An empty function means that listen() has not been called yet or that the room was
        // disposed. Throwing takes it down the same path as a failed send, to the log line below.
        if (!send_) {
            throw std::runtime_error("no data channel");
        }
        QCoro::Task<> sending = send_(QString::fromStdString(join.dump()));
        co_await sending;
        if (alive.gone("text room join")) {
            co_return;
        }
        textRoomLine("Join payload sent");
    } catch (...) {
        if (alive.gone("text room join")) {
            co_return;
        }
        textRoomLine("Join failed: " + failureText(std::current_exception()));
    }
}

void TextRoom::channelBinary() {
    textRoomLine("Ignoring binary message");
}

void TextRoom::channelText(const QString& message) {
    if (message.isEmpty()) {
        return;
    }
    // Only the length is logged, because the text may hold what the agent typed.
    textRoomLine("Raw data received: " + sizeOf(message));
    try {
        const textroom::RoomEvent event = textroom::parseRoomEvent(message);
        if (const auto* join = std::get_if<textroom::RoomJoin>(&event)) {
            textRoomLine("Parsed textroom type: join");
            textRoomLine("Join confirmed: username=" + text(join->username) +
                         " display=" + text(join->display));
        } else if (const auto* room = std::get_if<textroom::RoomMessage>(&event)) {
            textRoomLine("Parsed textroom type: message");
            onRoomMessage(room->from, room->text);
        } else if (const auto* error = std::get_if<textroom::RoomError>(&event)) {
            textRoomLine("Parsed textroom type: error");
            textRoomLine("ERROR from server: " + text(error->error));
        } else if (std::holds_alternative<textroom::RoomSuccess>(event)) {
            textRoomLine("Parsed textroom type: success");
            textRoomLine("Other event type: success");
        } else if (const auto* leave = std::get_if<textroom::RoomLeave>(&event)) {
            textRoomLine("Parsed textroom type: leave");
            textRoomLine("Other event type: leave (" + text(leave->username) + ")");
        } else if (const auto* other = std::get_if<textroom::RoomOther>(&event)) {
            textRoomLine("Parsed textroom type: " + text(other->kind));
            textRoomLine("Other event type: " + text(other->kind));
        }
    } catch (const std::exception& e) {
        // The try block covers the handling of room messages too, so a standard exception thrown
        // on the command path also ends here and does not escape into the signal's sender.
        textRoomLine(std::string("JSON parse error: ") + e.what());
    }
}

void TextRoom::onRoomMessage(const QString& from, const std::optional<QString>& message) {
    // A missing text and an empty one are treated alike and don't reach the command parser.
    if (!message || message->isEmpty()) {
        textRoomLine("Message from=" + text(from) + " without text");
        return;
    }
    onCommand(from, *message);
}

void TextRoom::onCommand(QString from, const QString& message) {
    const auto event = remote_control::parseEvent(message.toStdString());
    if (!event) {
        textRoomLine("Message from=" + text(from) + " text=" + sizeOf(message));
        textRoomLine("Could not parse as remote control event");
        return;
    }
    textRoomLine("Message from=" + text(from) + " action=" + event->action + " text=" + sizeOf(message));
    textRoomLine("Remote control event parsed: " + event->action);
    // Checked before the sender, since admit() can bind one: a command that arrives before the
    // grant must not decide who gets control. The agent bound is the first one admitted
    // afterwards.
    if (!grant_.standsFor(ongoingCall_())) {
        textRoomLine("Remote control not granted, dropping " + event->action);
        return;
    }
    if (!grant_.admit(from, username_)) {
        textRoomLine("Dropping " + event->action + " from " + text(from) + ": not the agent in control");
        return;
    }
    // The sender goes along with the command, because the queue needs the name to ask again when
    // the command's turn comes.
    queue_.push(*event, std::move(from));
}

QCoro::Task<void> TextRoom::runCommand(remote_control::RemoteControlEvent event) {
    QCoro::Task<std::optional<veltrac::GestureResult>> running = handler_.handleEvent(std::move(event));
    // The gesture's result is dropped, but the wait is needed: this task ends only when the
    // handler is done, which lets the queue run one command at a time.
    co_await running;
}

bool TextRoom::stillAllowed(const QString& from) const {
    // The ongoing call is asked for anew, so a command queued during a call that has since ended
    // is refused. This uses admits(), which is const and only asks, where arrival used admit().
    return grant_.standsFor(ongoingCall_()) && grant_.admits(from);
}

void TextRoom::cancelListeners() {
    // Covers the channel's signals only. The connection to the grant's revoked signal is not in
    // this list and lasts as long as the room.
    for (const QMetaObject::Connection& subscription : subscriptions_) {
        disconnect(subscription);
    }
    subscriptions_.clear();
}

QCoro::Task<void> TextRoom::disposeTextRoom() {
    // Listeners go first, so that a state change or text caused by closing the channel can't start
    // a join or queue a command halfway through.
    cancelListeners();
    send_ = nullptr;
    // Drops only what is waiting; a command already handed to the handler is not called back.
    queue_.dropWaiting();
    handler_.dispose();
    if (handle_) {
        try {
            handle_->dispose();
        } catch (...) {
            textRoomLine("disposeTextRoom plugin dispose " + failureText(std::current_exception()));
        }
        // Reset even if dispose() threw. This makes active() false and lets a negotiation that is
        // still waiting notice that its handle is gone.
        handle_.reset();
    }
    co_return;
}

}  // namespace tandrell::calls
