#include "platform/rtc/data_channel.h"

#include <gst/webrtc/webrtc.h>

namespace platform::rtc {

using detail::postToQt;
using detail::Relay;
using detail::relayFrom;

namespace {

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
        postToQt([relay = relayFrom<DataChannel>(data), state] {
            if (DataChannel* self = *relay) {
                self->updateState(state);
            }
        });
    }
    static void onText(GstWebRTCDataChannel*, const gchar* text, gpointer data) {
        QString copy = QString::fromUtf8(text ? text : "");
        postToQt([relay = relayFrom<DataChannel>(data), copy] {
            if (DataChannel* self = *relay; self && self->m_state != DataChannelState::Closed) {
                Q_EMIT self->textMessage(copy);
            }
        });
    }
    static void onData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
        gsize size = 0;
        const auto* raw = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
        QByteArray copy(raw, qsizetype(size));
        postToQt([relay = relayFrom<DataChannel>(data), copy] {
            if (DataChannel* self = *relay; self && self->m_state != DataChannelState::Closed) {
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
      m_channel(GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel))),
      m_relay(detail::makeRelay(this)) {
    gchar* label = nullptr;
    gchar* protocol = nullptr;
    g_object_get(channel, "label", &label, "protocol", &protocol, nullptr);
    m_label = QString::fromUtf8(label);
    m_protocol = QString::fromUtf8(protocol);
    g_free(label);
    g_free(protocol);
    using C = DataChannelCallbacks;
    m_handlers = {
        detail::connectRelay(channel, "notify::ready-state", G_CALLBACK(&C::onState), m_relay),
        detail::connectRelay(channel, "on-message-string", G_CALLBACK(&C::onText), m_relay),
        detail::connectRelay(channel, "on-message-data", G_CALLBACK(&C::onData), m_relay),
        detail::connectRelay(channel, "on-error", G_CALLBACK(&C::onError), m_relay),
    };
    // The channel may have opened before the handlers were in place.
    const DataChannelState now = readState(channel);
    if (now != DataChannelState::Connecting) {
        postToQt([relay = m_relay, now] {
            if (DataChannel* self = *relay) {
                self->updateState(now);
            }
        });
    }
}

DataChannel::~DataChannel() {
    disconnectNative();
    g_object_unref(m_channel);
}

void DataChannel::disconnectNative() {
    for (gulong id : m_handlers) {
        g_signal_handler_disconnect(m_channel, id);
    }
    m_handlers.clear();
}

void DataChannel::updateState(DataChannelState state) {
    if (state == m_state || m_state == DataChannelState::Closed) {
        return;
    }
    m_state = state;
    Q_EMIT stateChanged(state);
}

QCoro::Task<> DataChannel::send(const QString& text) {
    if (m_state != DataChannelState::Open) {
        throw RtcError("data channel '" + m_label.toStdString() + "' is " + toString(m_state).toStdString());
    }
    GError* error = nullptr;
    if (!gst_webrtc_data_channel_send_string_full(m_channel, text.toUtf8().constData(), &error)) {
        const std::string message = error ? error->message : "send failed";
        g_clear_error(&error);
        throw RtcError(message);
    }
    co_return;
}

QCoro::Task<> DataChannel::sendBinary(const QByteArray& data) {
    if (m_state != DataChannelState::Open) {
        throw RtcError("data channel '" + m_label.toStdString() + "' is " + toString(m_state).toStdString());
    }
    GBytes* bytes = g_bytes_new(data.constData(), gsize(data.size()));
    GError* error = nullptr;
    const bool sent = gst_webrtc_data_channel_send_data_full(m_channel, bytes, &error);
    g_bytes_unref(bytes);
    if (!sent) {
        const std::string message = error ? error->message : "send failed";
        g_clear_error(&error);
        throw RtcError(message);
    }
    co_return;
}

void DataChannel::close() {
    if (m_state == DataChannelState::Open || m_state == DataChannelState::Connecting) {
        gst_webrtc_data_channel_close(m_channel);
    }
}

void DataChannel::release() {
    disconnectNative();
    updateState(DataChannelState::Closed);
}

}  // namespace platform::rtc
