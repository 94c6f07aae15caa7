#pragma once

// The agent's side of a call: an independent WebRTC peer (testing/agent/agent.py on Debian's
// aiortc, run with /usr/bin/python3) that a test drives over JSON lines on its stdin/stdout.
//
//     tandrell::testkit::AgentPeer agent;                        // starts the process
//     agent.connect(gateway.url(), gateway.token());            // its own gateway session
//     agent.createRoom("audiobridge", room, pin, {{"audiolevel_event", true}});
//     agent.joinAudioRoom(room, pin, "Agent", 880);             // sends an 880 Hz tone
//     agent.waitForEvent("audio_report", [](auto& e) {          // what it hears, twice a second
//         return std::abs(e["frequency_hz"].template get<double>() - 440) < 5; });
//     auto id = agent.post("subscribe_screen", {{"room", room}, {"pin", pin}});  // no wait
//     ...client publishes "<name>_screenshare"...
//     agent.reply(id);                                           // {"feed", "display"}
//     agent.waitForEvent("video_first_frame");                  // {"width", "height"}
//     agent.joinTextRoom(room, pin, "agent_1", "Agent");
//     agent.sendText(R"({"type":"click","x":0.5,"y":0.5})");
//
// Commands (arguments as JSON members; replies give "result"):
//   connect {url, token}                 -> {session_id}
//   create_room {plugin: audiobridge|videoroom|textroom, room, pin, options}
//   join_audio {room, pin, display, frequency, report_interval} -> {id, participants}
//   reset_audio_gaps {}                  the audio reports' gap and loud figures start again
//   leave_audio {}
//   subscribe_screen {room, pin, suffix="_screenshare", timeout, report_interval}
//                                        -> {feed, display}; waits for such a publisher
//   stop_screen {}
//   join_text {room, pin, username, display, timeout} -> {participants}
//   send_text {text}                     -> after the room's "success"
//   publish_pattern {room, pin, display, width, height} -> {id}; a moving test pattern (VP8),
//                                        which lets the harness check its own viewer
//   media_times {}                       -> {now, audio_heard_at, video_frame_at, video_packet_at}:
//                                        when sound (a frame above -45 dB) last arrived, a screen frame
//                                        was last decoded and a screen packet last arrived, in seconds of
//                                        CLOCK_MONOTONIC (std::chrono::steady_clock here), null before
//                                        the first
//   watch_quiet {quiet=0.5, kinds=["audio","video"]} -> {} at once; media_quiet follows once no sound
//                                        ("audio") and no screen packet ("video") of `kinds` has arrived
//                                        for `quiet` seconds
// Events:
//   audio_report {frames, rms_db, frequency_hz, longest_gap_ms, loud_ms}   every report_interval: level and
//                pitch of the last second of audio; since the last reset (or the join), the longest silence
//                between two loud frames (above -45 dB) and how much loud sound arrived, both in media time
//   audio_participants {participants}, audio_talking {id, talking}, audio_leaving {id}
//   video_first_frame / video_size {width, height}
//   video_report {frames, width, height, fps, kbps, bytes_received, at}  every report_interval;
//                the bytes are those of the viewer's transport (video plus a little RTCP), counted up to
//                the agent's monotonic time "at" (seconds)
//   video_unpublished {feed}
//   media_quiet {now, audio_heard_at, video_frame_at, video_packet_at}   once, after watch_quiet
//   text_join {username, display}, text_message {from, text}, text_leave {username}
//   webrtcup / hangup / media {role: audio|screen|text}, error {role, error}
//
// Every wait is bounded by a named limit (kReplyTimeout, kEventTimeout) and runs a local event
// loop, so the client under test keeps running while the test waits. Failed commands throw
// AgentError with the agent's message. The agent logs (redacted) to this process's debug log.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>

namespace tandrell::testkit {

class AgentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AgentPeer : public QObject {
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;
    using EventFilter = std::function<bool(const Json&)>;
    // Gets the whole reply line: {"ok": true, "result": ...} or {"ok": false, "error": ...}.
    using ReplyHandler = std::function<void(const Json&)>;

    static constexpr std::chrono::milliseconds kReplyTimeout{30000};
    static constexpr std::chrono::milliseconds kEventTimeout{20000};
    static constexpr std::chrono::milliseconds kStopTimeout{10000};

    // Starts the agent process and waits for it to be ready. `name` tags its log lines.
    explicit AgentPeer(QString name = "agent", QObject* parent = nullptr);
    ~AgentPeer() override;

    // Sends a command and returns its id at once.
    int post(const std::string& command, Json arguments = Json::object());
    // Sends a command without waiting; `done` runs on this object's thread when its reply arrives, never
    // when the agent goes first.
    void post(const std::string& command, Json arguments, ReplyHandler done);
    // Waits for the reply of a posted command; gives its result or throws AgentError.
    Json reply(int id, std::chrono::milliseconds timeout = kReplyTimeout);
    // post() and reply() in one.
    Json call(const std::string& command, Json arguments = Json::object(),
              std::chrono::milliseconds timeout = kReplyTimeout);

    // Gives (and consumes) the oldest received event of this name that the filter accepts,
    // waiting for one when none has arrived yet. Throws AgentError at the limit.
    Json waitForEvent(const std::string& name, const EventFilter& filter = {},
                      std::chrono::milliseconds timeout = kEventTimeout);
    // Forgets the received events of this name (all when empty).
    void dropEvents(const std::string& name = {});

    Json connect(const QUrl& gateway, const QString& token);
    Json createRoom(const std::string& plugin, const std::string& room, const std::string& pin,
                    Json options = Json::object());
    Json joinAudioRoom(const std::string& room, const std::string& pin, const std::string& display,
                       double frequencyHz);
    Json joinTextRoom(const std::string& room, const std::string& pin, const std::string& username,
                      const std::string& display);
    void sendText(const std::string& text);

    // Leaves every room, closes the session and ends the process. The destructor calls it.
    void stop();

Q_SIGNALS:
    void eventReceived(const nlohmann::ordered_json& event);
    void linesArrived();

private:
    void readLines();
    void readErrors();
    void waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                   const std::string& what);

    QString name_;
    QProcess process_;
    QByteArray stdoutBuffer_;
    QByteArray stderrBuffer_;
    int nextId_ = 1;
    std::map<int, Json> replies_;
    std::map<int, ReplyHandler> handlers_;
    std::deque<Json> events_;
};

}  // namespace tandrell::testkit
