/*
 * Builds a GStreamer pipeline for each recording and steers it with coroutines. Starting sets the
 * pipeline playing and waits on `running_`; stopping sends end of stream and waits on `ended_`.
 * GStreamer reports progress on its own threads, where a sync handler copies the useful messages
 * and posts them to the Qt thread, and `handle` settles the two completions there. Each coroutine
 * holds a lifetime token and checks it after waiting, before it touches a member again.
 */
#include "platform/media/voice_recorder.h"

#include "platform/async/time_limit.h"
#include "platform/rtc/gst_support.h"

#include <gst/gst.h>

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include <string>

namespace platform::media {

namespace gst = platform::rtc::detail;

// The parts of a bus message that `handle` needs, held by value because the message itself is
// released before the posted call runs.
struct VoiceRecorder::BusEvent {
    GstMessageType type = GST_MESSAGE_UNKNOWN;
    bool fromPipeline = false;
    GstState newState = GST_STATE_VOID_PENDING;
    QString error;
};

namespace {

// Takes over `error` and frees it, so the text is copied first. A null error or message gives
// `fallback`.
std::string describe(GError* error, const char* fallback) {
    std::string text = error && error->message ? error->message : fallback;
    g_clear_error(&error);
    return text;
}

// The part after the source; the file name is set as a property, never spliced into the description.
QString encoderDescription() {
    // With the class constants the filter reads rate=44100,channels=1 and the encoder gets
    // bitrate=128000. The name `out` is how buildPipeline finds the sink again.
    return QStringLiteral(
               " ! audioconvert ! audioresample ! audio/x-raw,rate=%1,channels=%2 ! voaacenc bitrate=%3"
               " ! mp4mux ! filesink name=out")
        .arg(VoiceRecorder::kSampleRate)
        .arg(VoiceRecorder::kChannels)
        .arg(VoiceRecorder::kBitrate);
}

// Returns a pipeline that has not been started, and the caller must release it. Throws
// VoiceRecorderError when the description cannot be turned into elements.
GstElement* buildPipeline(const QString& source, const QString& path) {
    gst::ensureGstreamer();
    GError* error = nullptr;
    const QByteArray description = (source + encoderDescription()).toUtf8();
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    // gst_parse_launch can return a partial pipeline together with an error, so either sign counts
    // as failure and the partial one is released.
    if (!pipeline || error) {
        if (pipeline)
            gst_object_unref(pipeline);
        throw VoiceRecorderError("The recording pipeline cannot be built: " +
                                 describe(error, "unknown element"));
    }
    gst::GstPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline), "out"));
    g_object_set(sink.get(), "location", QFile::encodeName(path).constData(), nullptr);
    return pipeline;
}

}  // namespace

VoiceRecorder::VoiceRecorder(VoiceRecorderOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

// The lifetime ends first, so a start or stop that is still suspended finds its token gone and
// leaves the members alone.
VoiceRecorder::~VoiceRecorder() {
    lifetime_.end();
    teardown();
}

// Tries the source on a throwaway pipeline that ends in a fakesink, so no file is made and a
// running recording keeps its own pipeline.
bool VoiceRecorder::hasInput() const {
    gst::ensureGstreamer();
    GError* error = nullptr;
    const QByteArray description = (options_.source + QStringLiteral(" ! fakesink")).toUtf8();
    gst::GstPtr<GstElement> probe(gst_parse_launch(description.constData(), &error));
    const bool built = probe && !error;
    g_clear_error(&error);
    if (!built)
        return false;
    // Reaching READY makes a source open its device without any data flowing. The probe must be
    // back in NULL before its last reference goes.
    const bool opens = gst_element_set_state(probe.get(), GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(probe.get(), GST_STATE_NULL);
    return opens;
}

std::chrono::milliseconds VoiceRecorder::recorded() const {
    gint64 position = 0;
    if (!pipeline_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position))
        return {};
    // Positions are in nanoseconds: 1,500,000,000 divided by GST_MSECOND (1,000,000) gives 1500
    // ms.
    return std::chrono::milliseconds(position / GST_MSECOND);
}

void VoiceRecorder::setState(State state) {
    if (state_ == state)
        return;
    // Stored before the signal, so a slot that reads state() sees the new value.
    state_ = state;
    Q_EMIT stateChanged(state);
}

// Does nothing without a pipeline, so failure paths may call it more than once.
void VoiceRecorder::teardown() {
    if (!pipeline_)
        return;
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Removed before the shutdown so that messages caused by it are not relayed. Clearing the
    // handler also runs its destroy function, which deletes the relay.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
}

QCoro::Task<void> VoiceRecorder::start(QString path) {
    if (state_ != State::idle)
        throw VoiceRecorderError("A recording is already running");
    auto alive = lifetime_.token();
    // Set before the pipeline is built and before any suspension, so a second start is refused
    // from this point.
    setState(State::starting);
    try {
        pipeline_ = buildPipeline(options_.source, path);
    } catch (...) {
        setState(State::idle);
        throw;
    }
    path_ = path;
    // Fresh completions, so the outcome of an earlier recording cannot settle this one. They must
    // be in place before the handler can deliver anything.
    running_ = {};
    ended_ = {};
    GstBus* bus = gst_element_get_bus(pipeline_);
    // The bus owns this heap copy and deletes it through the destroy function given with the
    // handler.
    auto* relay = new gst::Relay<VoiceRecorder>(gst::makeRelay(this));
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) -> GstBusSyncReply {
            BusEvent event;
            event.type = GST_MESSAGE_TYPE(message);
            if (event.type == GST_MESSAGE_ERROR) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                event.error = QString::fromStdString(describe(error, "recording error"));
            } else if (event.type == GST_MESSAGE_STATE_CHANGED) {
                // Every element in the pipeline posts its own state changes; only the pipeline's
                // own says that the whole chain runs.
                event.fromPipeline = GST_IS_PIPELINE(GST_MESSAGE_SRC(message));
                gst_message_parse_state_changed(message, nullptr, &event.newState, nullptr);
            } else if (event.type != GST_MESSAGE_EOS) {
                // A sync handler that answers GST_BUS_DROP must release the message itself.
                // Dropping also keeps messages from piling up on a bus that nobody reads.
                gst_message_unref(message);
                return GST_BUS_DROP;
            }
            gst::postToQt([relay = gst::relayFrom<VoiceRecorder>(data), event] {
                if (VoiceRecorder* self = relay->data())
                    self->handle(event);
            });
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        relay, [](gpointer data) { delete static_cast<gst::Relay<VoiceRecorder>*>(data); });
    gst_object_unref(bus);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        teardown();
        setState(State::idle);
        throw VoiceRecorderError("The recording source cannot be opened");
    }
    // Reaching PLAYING may finish later on other threads, so success above only means that nothing
    // has failed yet.
    auto waiting = async::withTimeLimit(running_.wait(), options_.startLimit, "voice recorder start");
    try {
        co_await waiting;
    } catch (const std::exception& e) {
        // With the recorder gone, teardown and setState would touch freed members, so the
        // exception just passes on.
        if (alive.gone("voice recorder start"))
            throw;
        teardown();
        setState(State::idle);
        throw VoiceRecorderError(std::string("The recording did not start: ") + e.what());
    }
    if (alive.gone("voice recorder start"))
        co_return;
    setState(State::recording);
}

// Runs on the Qt thread. An error fails both completions, because it can arrive while either a
// start or a stop is waiting.
void VoiceRecorder::handle(const BusEvent& event) {
    if (event.type == GST_MESSAGE_ERROR) {
        const auto failure = std::make_exception_ptr(VoiceRecorderError(event.error.toStdString()));
        running_.fail(failure);
        ended_.fail(failure);
    } else if (event.type == GST_MESSAGE_EOS) {
        ended_.succeed();
    } else if (event.fromPipeline && event.newState == GST_STATE_PLAYING) {
        running_.succeed();
    }
}

QCoro::Task<std::optional<QString>> VoiceRecorder::stop() {
    if (state_ == State::idle)
        co_return std::nullopt;
    if (state_ != State::recording)
        throw VoiceRecorderError("The recording is still starting or already stopping");
    auto alive = lifetime_.token();
    setState(State::stopping);
    // End of stream travels through the encoder to the muxer, which needs it to write the index
    // that makes the MP4 playable. Stopping the pipeline right away would lose that.
    gst_element_send_event(pipeline_, gst_event_new_eos());
    auto waiting = async::withTimeLimit(ended_.wait(), options_.stopLimit, "voice recorder stop");
    // Kept rather than handled in the catch, so that teardown and the return to idle happen on
    // success and failure alike.
    std::exception_ptr failure;
    try {
        co_await waiting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("voice recorder stop"))
        throw async::OwnerGone("The recorder was destroyed while stopping");
    teardown();
    setState(State::idle);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            throw VoiceRecorderError(std::string("The recording did not end cleanly: ") + e.what());
        }
    }
    const std::optional<QString> path = path_;
    co_return path;
}

// Finishes within the call: it sends end of stream but does not wait for it, so the recorder is
// idle on return.
void VoiceRecorder::abandon() {
    if (state_ == State::idle)
        return;
    if (pipeline_)
        gst_element_send_event(pipeline_, gst_event_new_eos());
    teardown();
    // A start may still be waiting for the pipeline to run; this fails its completion.
    running_.fail(std::make_exception_ptr(VoiceRecorderError("The recording was abandoned")));
    setState(State::idle);
}

}  // namespace platform::media
