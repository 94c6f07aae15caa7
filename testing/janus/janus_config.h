#pragma once

#include <QString>

#include <chrono>

namespace tandrell::testkit {

// The settings a test can change in the gateway's temporary configuration.
struct JanusConfig {
    quint16 port = 8188;       // client WebSocket, on 127.0.0.1
    quint16 adminPort = 7188;  // admin WebSocket, on 127.0.0.1
    bool tokenAuth = true;
    std::chrono::seconds sessionTimeout{60};  // the gateway drops sessions idle this long
    QString adminSecret;
    QString iceInterface;  // the only interface ICE may use
    int debugLevel = 4;

    // Writes janus.jcfg, the WebSocket transport and the three room plugins (all with string
    // room ids) into `folder`. Throws std::runtime_error when a file cannot be written.
    void writeTo(const QString& folder) const;
};

}  // namespace tandrell::testkit
