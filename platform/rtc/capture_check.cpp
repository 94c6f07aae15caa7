/*
 * Proves that a track can deliver media by building a throwaway pipeline from its description and
 * waiting for a first sample, an error or the time limit. GStreamer callbacks post to the Qt
 * thread, where the first outcome to arrive settles the shared CheckState and resumes the
 * suspended coroutine. The coroutine then tears the pipeline down and throws if the outcome
 * carried an error text. Callbacks and timer hold the state by shared pointer, so a late one still
 * finds it alive.
 */
#include "platform/rtc/desktop_source_enumerator.h"
#include "platform/rtc/gst_support.h"
#include "platform/rtc/media_devices.h"

#include <gst/app/gstappsink.h>

#include <QTimer>

#include <coroutine>

namespace platform::rtc {

namespace {

// The outcome of one capture check, decided once on the Qt thread.
struct CheckState {
    bool done = false;
    QString error;
    std::coroutine_handle<> waiter;

    // The first call wins; a later timeout or sample is ignored. An empty failure means success.
    // Both fields are set before resuming, because resume() runs the rest of verifyCapture inside
    // this call.
    void finish(QString failure) {
        if (done) {
            return;
        }
        done = true;
        error = std::move(failure);
        if (auto handle = std::exchange(waiter, {})) {
            handle.resume();
        }
    }
    struct Awaiter {
        std::shared_ptr<CheckState> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
        void await_resume() const {}
    };
};

using SharedCheck = std::shared_ptr<CheckState>;

// Runs on a streaming thread. The sample's content does not matter, its arrival does; later
// samples post again, but finish() then returns early.
GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
        gst_sample_unref(sample);
    }
    detail::postToQt([state = *static_cast<SharedCheck*>(data)] { state->finish({}); });
    return GST_FLOW_OK;
}

GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        QString text = QString::fromUtf8(error ? error->message : "capture failed");
        g_clear_error(&error);
        detail::postToQt([state = *static_cast<SharedCheck*>(data), text] { state->finish(text); });
    }
    return GST_BUS_DROP;
}

auto deleteShared = [](gpointer d) {
    delete static_cast<SharedCheck*>(d);
};

}  // namespace

QCoro::Task<> MediaDevices::verifyCapture(MediaTrackPtr track, std::chrono::milliseconds limit) {
    detail::ensureGstreamer();
    if (!track || track->isEnded()) {
        throw RtcError("capture check: no live track");
    }
#if !defined(Q_OS_WIN)
    // The X capture keeps producing frames from a window that is gone; ask the display instead.
    if (track->source().windowId && !DesktopSourceEnumerator().windowExists(track->source().windowId)) {
        throw RtcError("cannot capture " + track->label().toStdString() + ": the window is gone");
    }
#endif
    GError* parseError = nullptr;
    // TRUE turns the description's unlinked pad into a ghost pad of the bin, which linking to the
    // appsink relies on.
    GstElement* source =
        gst_parse_bin_from_description(track->source().description.toUtf8().constData(), TRUE, &parseError);
    if (!source) {
        const std::string message = parseError ? parseError->message : "unknown error";
        g_clear_error(&parseError);
        throw RtcError("cannot capture " + track->label().toStdString() + ": " + message);
    }
    g_clear_error(&parseError);
    auto state = std::make_shared<CheckState>();
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sink = detail::makeElement("appsink");
    // Without clock sync or preroll the first buffer is reported as soon as it arrives, and the
    // one-buffer dropping queue cannot block the source.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 1u, "drop", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new SharedCheck(state), deleteShared);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    detail::GstPtr<GstBus> bus(gst_element_get_bus(pipeline));
    // Installed before the pipeline starts, so an error raised during start-up is caught too. The
    // handler owns its own heap copy of the shared pointer.
    gst_bus_set_sync_handler(bus.get(), &onBus, new SharedCheck(state), deleteShared);
    if (!gst_element_link(source, sink)) {
        // Settles the state before the co_await, so await_ready() returns true and the coroutine
        // goes straight to the teardown.
        state->finish(QStringLiteral("the source gives no media"));
    } else if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Queued behind the element's own error message, which names the reason better.
        detail::postToQt([state] { state->finish(QStringLiteral("the device refused to start")); });
    }
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout,
                     [state] { state->finish(QStringLiteral("no media arrived")); });
    timer.start(limit);
    CheckState::Awaiter waiting{state};
    co_await waiting;
    // Stopped here, on the Qt thread, never from a streaming thread.
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!state->error.isEmpty()) {
        throw RtcError("cannot capture " + track->label().toStdString() + ": " + state->error.toStdString());
    }
}

}  // namespace platform::rtc
