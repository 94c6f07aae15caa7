#include "platform/realtime/protobuf_log.h"

#include <google/protobuf/stubs/logging.h>

#include <mutex>
#include <string>

namespace platform::realtime {

// Debug lines are off unless the logging rules ask for them ("tandrell.realtime.debug=true").
Q_LOGGING_CATEGORY(lcRealtime, "tandrell.realtime", QtInfoMsg)

namespace {

void toDebugLog(google::protobuf::LogLevel, const char* file, int line, const std::string& message) {
    qCDebug(lcRealtime).noquote() << "protobuf:" << QString::fromStdString(message) << "(" << file << ":"
                                  << line << ")";
}

}  // namespace

void routeProtobufLog() {
    static std::once_flag routed;
    std::call_once(routed, [] { google::protobuf::SetLogHandler(&toDebugLog); });
}

}  // namespace platform::realtime
