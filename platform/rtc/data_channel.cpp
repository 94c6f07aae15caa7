/*
 * Wraps a native WebRTC data channel as a Qt object. Native signals copy their payload and post it
 * to the Qt thread through a relay, whose pointer reads null once the object is gone, so queued
 * events for a destroyed channel do nothing. There the state is updated or a Qt signal emitted,
 * and state_ gates both directions: sending needs Open, and messages are dropped after Closed.
 * Closed is final.
 */
#include "platform/rtc/data_channel.h"

#include <gst/webrtc/webrtc.h>

namespace platform::rtc {

using detail::postToQt;
using detail::Relay;
using detail::relayFrom;

namespace {

// The default branch covers the connecting state and any value not listed, so an unknown state
// counts as not yet open.
DataChannelState fromGst(GstWebRTCDataChannelState state) {
    switch (state) {
        case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN:
            return DataChannelState::Open;
        case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING:
            return DataChannelState::Closing;
        case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED:
            return DataChannelState::Closed;
        default:
            return DataChannelState::Connecting;
    }
}

DataChannelState readState(GstWebRTCDataChannel* channel) {
    GstWebRTCDataChannelState state{};
    g_object_get(channel, "ready-state", &state, nullptr);
    return fromGst(state);
}

}  // namespace

// Callbacks on webrtcbin's thread: copy, then queue.
struct DataChannelCallbacks {
    static void onState(GstWebRTCDataChannel* channel, GParamSpec*, gpointer data) {
        const DataChannelState state = readState(channel);
        // The capture copies the relay's shared pointer, because the signal's own heap copy is
        // freed when the handler is disconnected, possibly before this runs.
        postToQt([relay = relayFrom<DataChannel>(data), state] {
            if (DataChannel* self = *relay) {
                self->updateState(state);
            }
        });
    }
    static void onText(GstWebRTCDataChannel*, const gchar* text, gpointer data) {
        QString copy = QString::fromUtf8(text ? text : "");
        postToQt([relay = relayFrom<DataChannel>(data), copy] {
            // The state is tested when the event is delivered, not when it was queued: a message
            // still waiting when release() runs is dropped.
            if (DataChannel* self = *relay; self && self->state_ != DataChannelState::Closed) {
                Q_EMIT self->textMessage(copy);
            }
        });
    }
    static void onData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
        gsize size = 0;
        const auto* raw = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
        // The GBytes belong to the caller, so the payload is copied before posting. Null bytes
        // give an empty array with size 0.
        QByteArray copy(raw, qsizetype(size));
        postToQt([relay = relayFrom<DataChannel>(data), copy] {
            if (DataChannel* self = *relay; self && self->state_ != DataChannelState::Closed) {
                Q_EMIT self->binaryMessage(copy);
            }
        });
    }
    static void onError(GstWebRTCDataChannel*, GError* error, gpointer data) {
        QString copy = QString::fromUtf8(error ? error->message : "data channel error");
        postToQt([relay = relayFrom<DataChannel>(data), copy] {
            if (DataChannel* self = *relay) {
                Q_EMIT self->errorOccurred(copy);
            }
        });
    }
};

DataChannel::DataChannel(GstWebRTCDataChannel* channel, QObject* parent)
    : QObject(parent),
      channel_(GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel))),
      relay_(detail::makeRelay(this)) {
    gchar* label = nullptr;
    gchar* protocol = nullptr;
    g_object_get(channel, "label", &label, "protocol", &protocol, nullptr);
    label_ = QString::fromUtf8(label);
    protocol_ = QString::fromUtf8(protocol);
    g_free(label);
    g_free(protocol);
    using C = DataChannelCallbacks;
    // The ids are kept because disconnectNative() needs them; each connection owns a separate heap
    // copy of the relay.
    handlers_ = {
        detail::connectRelay(channel, "notify::ready-state", G_CALLBACK(&C::onState), relay_),
        detail::connectRelay(channel, "on-message-string", G_CALLBACK(&C::onText), relay_),
        detail::connectRelay(channel, "on-message-data", G_CALLBACK(&C::onData), relay_),
        detail::connectRelay(channel, "on-error", G_CALLBACK(&C::onError), relay_),
    };
    // The channel may have opened before the handlers were in place.
    const DataChannelState now = readState(channel);
    // Posted rather than applied here, so that whoever creates the channel can connect to
    // stateChanged first. If a notify reports the same state as well, updateState() ignores the
    // duplicate.
    if (now != DataChannelState::Connecting) {
        postToQt([relay = relay_, now] {
            if (DataChannel* self = *relay) {
                self->updateState(now);
            }
        });
    }
}

DataChannel::~DataChannel() {
    disconnectNative();
    g_object_unref(channel_);
}

// Clearing the list makes a second call a no-op, which the destructor needs after release(). It
// must run while channel_ is still referenced.
void DataChannel::disconnectNative() {
    for (gulong id : handlers_) {
        g_signal_handler_disconnect(channel_, id);
    }
    handlers_.clear();
}

// Emits once per real change and never leaves Closed, so a late Open event cannot revive a
// released channel.
void DataChannel::updateState(DataChannelState state) {
    if (state == state_ || state_ == DataChannelState::Closed) {
        return;
    }
    state_ = state;
    Q_EMIT stateChanged(state);
}

// The body never suspends, so the text need not outlive the call. A failure is stored in the
// returned task and is thrown when the task is awaited.
QCoro::Task<> DataChannel::send(const QString& text) {
    if (state_ != DataChannelState::Open) {
        throw RtcError("data channel '" + label_.toStdString() + "' is " + toString(state_).toStdString());
    }
    GError* error = nullptr;
    if (!gst_webrtc_data_channel_send_string_full(channel_, text.toUtf8().constData(), &error)) {
        const std::string message = error ? error->message : "send failed";
        g_clear_error(&error);
        throw RtcError(message);
    }
    co_return;
}

QCoro::Task<> DataChannel::sendBinary(const QByteArray& data) {
    if (state_ != DataChannelState::Open) {
        throw RtcError("data channel '" + label_.toStdString() + "' is " + toString(state_).toStdString());
    }
    // GBytes takes its own copy of the data, and the reference is dropped right after the send so
    // that both outcomes release it.
    GBytes* bytes = g_bytes_new(data.constData(), gsize(data.size()));
    GError* error = nullptr;
    const bool sent = gst_webrtc_data_channel_send_data_full(channel_, bytes, &error);
    g_bytes_unref(bytes);
    if (!sent) {
        const std::string message = error ? error->message : "send failed";
        g_clear_error(&error);
        throw RtcError(message);
    }
    co_return;
}

// Only requests the close: state_ changes later, when the native state notification comes back
// through onState. Closing or Closed channels are left alone.
void DataChannel::close() {
    if (state_ == DataChannelState::Open || state_ == DataChannelState::Connecting) {
        gst_webrtc_data_channel_close(channel_);
    }
}

// Handlers go first, so no new native event is queued. Listeners still get stateChanged if the
// channel was not already Closed.
void DataChannel::release() {
    disconnectNative();
    updateState(DataChannelState::Closed);
}

}  // namespace platform::rtc
