/*
 * Listens to a GStreamer source and measures how loud it is, for how long and at what pitch. A
 * pipeline converts the sound to 16-bit mono and hands each block to a callback on a GStreamer
 * thread, which updates atomic fields; the query methods read those from the caller's thread.
 * start() must succeed before the readings mean anything, and arm() begins a new measurement.
 */
#include "testing/support/sound_monitor.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>

#include <algorithm>
#include <cstdlib>

namespace tandrell::testkit {

struct SoundMonitorSink {
    // The pulled sample is owned here and must be released, while its buffer and caps are only
    // borrowed from it. Without a rate in the caps, rate stays 0 and onBlock() leaves duration and
    // crossings alone.
    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (sample == nullptr)
            return GST_FLOW_EOS;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        int rate = 0;
        if (const GstCaps* caps = gst_sample_get_caps(sample); caps != nullptr && gst_caps_get_size(caps) > 0)
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
        GstMapInfo map;
        if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            static_cast<SoundMonitor*>(data)->onBlock(reinterpret_cast<const qint16*>(map.data),
                                                      long(map.size / sizeof(qint16)), rate);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
};

SoundMonitor::SoundMonitor(QString sourceDescription, double threshold)
    : description_(std::move(sourceDescription)), threshold_(threshold) {}

// Going to the NULL state stops the streaming thread, which holds a bare pointer to this object,
// before the fields are destroyed.
SoundMonitor::~SoundMonitor() {
    if (pipeline_ != nullptr) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

bool SoundMonitor::start() {
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        failure_ = QStringLiteral("GStreamer did not initialise");
        return false;
    }
    // The caps leave the sample rate open, so the callback reads it from each sample. With
    // sync=false blocks arrive as soon as they are produced.
    const QByteArray launch =
        (description_ +
         QStringLiteral(
             " ! audioconvert ! audio/x-raw,format=S16LE,channels=1 ! appsink name=out sync=false"))
            .toUtf8();
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(launch.constData(), &error);
    if (error != nullptr) {
        failure_ = QString::fromUtf8(error->message);
        g_clear_error(&error);
        // The parser can report an error and still return a partly built pipeline, which has to be
        // released too.
        if (pipeline_ != nullptr) {
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
        }
        return false;
    }
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &SoundMonitorSink::onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, this, nullptr);
    gst_object_unref(out);
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        failure_ = QStringLiteral("the monitor pipeline did not start: ") + description_;
        return false;
    }
    // The first block proves the monitor runs; whatever it heard before this is forgotten.
    QDeadlineTimer deadline(kStartLimit);
    while (blocks_.load() == 0 && !deadline.hasExpired()) QThread::msleep(5);
    if (blocks_.load() == 0) {
        failure_ = QStringLiteral("the monitor delivered nothing: ") + description_;
        return false;
    }
    arm();
    return true;
}

// The time of the last loud block is not cleared, so quietFor() still counts sound from before
// this call.
void SoundMonitor::arm() {
    heardAt_.store(0);
    loudest_.store(0);
    loudMicros_.store(0);
    crossings_.store(0);
}

std::optional<SoundMonitor::Clock::time_point> SoundMonitor::heard() const {
    const Clock::rep at = heardAt_.load();
    if (at == 0)
        return std::nullopt;
    return Clock::time_point(Clock::duration(at));
}

bool SoundMonitor::quietFor(std::chrono::milliseconds quiet) const {
    const Clock::rep last = lastLoud_.load();
    return last == 0 || Clock::now() - Clock::time_point(Clock::duration(last)) >= quiet;
}

double SoundMonitor::loudest() const {
    return loudest_.load();
}

std::chrono::milliseconds SoundMonitor::loudFor() const {
    return std::chrono::milliseconds(loudMicros_.load() / 1000);
}

// A wave crosses zero twice per period: 880 crossings in 1,000,000 loud microseconds give 440 Hz.
// No loud time yields 0 instead of a division by zero.
double SoundMonitor::frequency() const {
    const long long micros = loudMicros_.load();
    return micros == 0 ? 0.0 : double(crossings_.load()) / 2.0 * 1e6 / double(micros);
}

void SoundMonitor::onBlock(const qint16* samples, long count, int rate) {
    int peak = 0;
    long crossings = 0;
    for (long i = 0; i < count; ++i) {
        peak = std::max(peak, std::abs(int(samples[i])));
        if (i > 0 && (samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    // Samples are widened to int before abs(), so -32768 gives 32768 and a level of exactly 1.0; a
    // peak of 16384 gives 0.5.
    const double level = double(peak) / 32768.0;
    const Clock::rep now = Clock::now().time_since_epoch().count();
    if (level > loudest_.load())
        loudest_.store(level);
    if (level >= threshold_) {
        lastLoud_.store(now);
        Clock::rep none = 0;
        // Only the first loud block since arm() replaces the 0 that stands for nothing heard.
        heardAt_.compare_exchange_strong(none, now);
        if (rate > 0) {
            // One loud peak makes the whole block count: 480 samples at 48,000 Hz add 10,000
            // microseconds.
            loudMicros_.fetch_add(count * 1'000'000LL / rate);
            crossings_.fetch_add(crossings);
        }
    }
    // Counted last, so when start() sees the first block its readings are already stored and arm()
    // can clear them.
    blocks_.fetch_add(1);
}

}  // namespace tandrell::testkit
