/*
 * Writes the folder of settings a Janus gateway starts from: the main file, one for the WebSocket
 * transport and one for each of the three room plugins. The text is built from the object's fields
 * and the fixed lists below. The folder must exist already, since opening a file does not create
 * it. The first file that cannot be written ends the work with an exception, and those written
 * before it stay.
 */
#include "janus_config.h"

#include <QFile>

#include <stdexcept>

namespace tandrell::testkit {
namespace {

// The library folder of Debian-style x86_64 systems; another layout needs another path here.
constexpr const char* kJanusLibs = "/usr/lib/x86_64-linux-gnu/janus";

// Everything but the three room plugins and the WebSocket transport stays off.
constexpr const char* kDisabledPlugins =
    "libjanus_duktape.so,libjanus_echotest.so,libjanus_lua.so,libjanus_nosip.so,"
    "libjanus_recordplay.so,libjanus_sip.so,libjanus_streaming.so,libjanus_videocall.so,"
    "libjanus_voicemail.so";
// Janus loads what it finds in its folders unless the disable list names it, so a module missing
// from these lists would be loaded.
constexpr const char* kDisabledTransports =
    "libjanus_http.so,libjanus_mqtt.so,libjanus_nanomsg.so,libjanus_pfunix.so,libjanus_rabbitmq.so";
constexpr const char* kDisabledEventHandlers =
    "libjanus_gelfevh.so,libjanus_mqttevh.so,libjanus_nanomsgevh.so,libjanus_rabbitmqevh.so,"
    "libjanus_sampleevh.so,libjanus_wsevh.so";

void writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Adds the quotes and escapes nothing, so a value must not hold a double quote or a backslash.
QString quoted(const QString& value) {
    return '"' + value + '"';
}

}  // namespace

void JanusConfig::writeTo(const QString& folder) const {
    const QString libs = QString::fromLatin1(kJanusLibs);
    QString main;
    main += "general: {\n";
    // Points back at the folder being written, which is where Janus then looks for the transport
    // and plugin files below.
    main += "  configs_folder = " + quoted(folder) + "\n";
    main += "  plugins_folder = " + quoted(libs + "/plugins") + "\n";
    main += "  transports_folder = " + quoted(libs + "/transports") + "\n";
    main += "  events_folder = " + quoted(libs + "/events") + "\n";
    main += "  loggers_folder = " + quoted(libs + "/loggers") + "\n";
    main += QString("  debug_level = %1\n").arg(debugLevel);
    main += "  debug_timestamps = true\n  debug_colors = false\n";
    main += "  admin_secret = " + quoted(adminSecret) + "\n";
    // Written as a bare number, which Janus reads as seconds.
    main += QString("  session_timeout = %1\n").arg(sessionTimeout.count());
    main += QString("  token_auth = %1\n").arg(tokenAuth ? "true" : "false");
    main += "  server_name = \"tandrell-test\"\n}\n";
    main += "certificates: { }\n";
    // Leaves 1000 ports for media, 20000 to 20999, on IPv4 only.
    main += "media: { ipv6 = false rtp_port_range = \"20000-20999\" }\n";
    // The enforce list limits ICE candidates to the named interface, so media does not go over
    // others the machine has.
    main +=
        "nat: { nice_debug = false ignore_mdns = true ice_enforce_list = " + quoted(iceInterface) + " }\n";
    main += "plugins: { disable = " + quoted(kDisabledPlugins) + " }\n";
    main += "transports: { disable = " + quoted(kDisabledTransports) + " }\n";
    main += "loggers: { disable = \"libjanus_jsonlog.so\" }\n";
    main += "events: { broadcast = false disable = " + quoted(kDisabledEventHandlers) + " }\n";
    writeFile(folder + "/janus.jcfg", main);

    // Both sockets listen on loopback only, so a client has to run in the same network namespace
    // as the gateway. The first arg() fills %1 with the client port and the second fills %2 with
    // the admin port.
    writeFile(folder + "/janus.transport.websockets.jcfg",
              QString("general: { json = \"compact\" ws = true ws_port = %1 ws_ip = \"127.0.0.1\" "
                      "wss = false }\n"
                      "admin: { admin_ws = true admin_ws_port = %2 admin_ws_ip = \"127.0.0.1\" "
                      "admin_wss = false }\n")
                  .arg(port)
                  .arg(adminPort));
    // Rooms are named by the call's uuid, so every plugin needs text room ids.
    const QString rooms = "general: { string_ids = true events = false }\n";
    // Each plugin looks for a file named after its own package, so these names are fixed.
    writeFile(folder + "/janus.plugin.audiobridge.jcfg", rooms);
    writeFile(folder + "/janus.plugin.videoroom.jcfg", rooms);
    writeFile(folder + "/janus.plugin.textroom.jcfg",
              "general: { string_ids = true json = \"compact\" events = false }\n");
}

}  // namespace tandrell::testkit
