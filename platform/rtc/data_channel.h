#pragma once

// A data channel of a peer connection. Its callbacks arrive on webrtcbin's thread and are queued to
// the Qt thread; messages keep their order.

#include "platform/rtc/gst_support.h"
#include "platform/rtc/rtc_types.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>

typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

namespace platform::rtc {

class DataChannel : public QObject {
    Q_OBJECT
public:
    // Wraps a channel; its handlers are connected at once, before any queued event can be lost.
    DataChannel(GstWebRTCDataChannel* channel, QObject* parent = nullptr);
    ~DataChannel() override;

    QString label() const { return m_label; }
    QString protocol() const { return m_protocol; }
    DataChannelState state() const { return m_state; }

    // Sends one text message; throws RtcError when the channel is not open or refuses it.
    QCoro::Task<> send(const QString& text);
    QCoro::Task<> sendBinary(const QByteArray& data);
    void close();

    // The connection went away: the channel is closed without further events.
    void release();

Q_SIGNALS:
    void stateChanged(DataChannelState state);
    void textMessage(const QString& text);
    void binaryMessage(const QByteArray& data);
    void errorOccurred(const QString& error);

private:
    friend struct DataChannelCallbacks;
    void updateState(DataChannelState state);
    void disconnectNative();

    GstWebRTCDataChannel* m_channel;
    QString m_label;
    QString m_protocol;
    DataChannelState m_state = DataChannelState::Connecting;
    detail::Relay<DataChannel> m_relay;
    std::vector<gulong> m_handlers;
};

}  // namespace platform::rtc
