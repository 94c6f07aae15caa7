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

    QString label() const { return label_; }
    QString protocol() const { return protocol_; }
    DataChannelState state() const { return state_; }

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

    GstWebRTCDataChannel* channel_;
    QString label_;
    QString protocol_;
    DataChannelState state_ = DataChannelState::Connecting;
    detail::Relay<DataChannel> relay_;
    std::vector<gulong> handlers_;
};

}  // namespace platform::rtc
