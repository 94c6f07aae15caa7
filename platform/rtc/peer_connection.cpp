/*
 * Runs one WebRTC connection as a GStreamer pipeline around webrtcbin and presents it to Qt as
 * signals, coroutines and wrapper objects. GStreamer threads enter through static callbacks that
 * copy what they need and queue it to the Qt thread, where the connection's own members are used.
 * The exception is a received stream, whose branch is linked on the streaming thread under the
 * mutex of a state the callback co-owns. Offers, answers and descriptions are promises that
 * coroutines await, remote descriptions one at a time. Closing silences the callbacks and fails
 * the waiters before it stops the pipeline.
 */
#include "platform/rtc/peer_connection.h"

#include "platform/rtc/gst_support.h"

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <QCoroSignal>
#include <QThread>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace platform::rtc {

using detail::makeElement;
using detail::postToQt;
using detail::PromiseOp;
using detail::Relay;
using detail::RemoteFeed;

namespace {

// How often the level meter of remote audio reports.
constexpr GstClockTime kAudioLevelInterval = 250 * GST_MSECOND;

// Numbers connections across the process, so each gets its own pipeline and echo probe names: the
// first has peer-1 and echo-probe-1.
std::atomic<int> g_pipelineCounter{0};

// How long an offer waits for a new sender's first caps before it goes out without them.
constexpr std::chrono::milliseconds kSenderCapsWait{5000};

// Mapped case by case, unlike the casts below, so the two enums need not list their states in the
// same order. A value outside the known ones reads as Stable.
SignalingState fromGst(GstWebRTCSignalingState s) {
    switch (s) {
        case GST_WEBRTC_SIGNALING_STATE_STABLE:
            return SignalingState::Stable;
        case GST_WEBRTC_SIGNALING_STATE_CLOSED:
            return SignalingState::Closed;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER:
            return SignalingState::HaveLocalOffer;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER:
            return SignalingState::HaveRemoteOffer;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER:
            return SignalingState::HaveLocalPranswer;
        case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER:
            return SignalingState::HaveRemotePranswer;
    }
    return SignalingState::Stable;
}

// This cast and the two after it hold only while both enums number their states alike. A state
// inserted or moved in one of them would be reported as another, without a compile error.
PeerConnectionState fromGst(GstWebRTCPeerConnectionState s) {
    return static_cast<PeerConnectionState>(int(s));  // same order
}
IceConnectionState fromGst(GstWebRTCICEConnectionState s) {
    return static_cast<IceConnectionState>(int(s));
}
IceGatheringState fromGst(GstWebRTCICEGatheringState s) {
    return static_cast<IceGatheringState>(int(s));
}

GstWebRTCSDPType toGst(SessionDescription::Type type) {
    switch (type) {
        case SessionDescription::Type::Offer:
            return GST_WEBRTC_SDP_TYPE_OFFER;
        case SessionDescription::Type::Answer:
            return GST_WEBRTC_SDP_TYPE_ANSWER;
        case SessionDescription::Type::Pranswer:
            return GST_WEBRTC_SDP_TYPE_PRANSWER;
        case SessionDescription::Type::Rollback:
            return GST_WEBRTC_SDP_TYPE_ROLLBACK;
    }
    return GST_WEBRTC_SDP_TYPE_OFFER;
}

// A type not named in the switch comes out as Offer. The SDP text is allocated for us, copied into
// the QString and freed, while the native description stays with the caller.
SessionDescription fromGst(const GstWebRTCSessionDescription* d) {
    SessionDescription out;
    switch (d->type) {
        case GST_WEBRTC_SDP_TYPE_ANSWER:
            out.type = SessionDescription::Type::Answer;
            break;
        case GST_WEBRTC_SDP_TYPE_PRANSWER:
            out.type = SessionDescription::Type::Pranswer;
            break;
        case GST_WEBRTC_SDP_TYPE_ROLLBACK:
            out.type = SessionDescription::Type::Rollback;
            break;
        default:
            out.type = SessionDescription::Type::Offer;
    }
    gchar* text = gst_sdp_message_as_text(d->sdp);
    out.sdp = QString::fromUtf8(text);
    g_free(text);
    return out;
}

// The property getter hands out a copy of the description, which is freed here once converted.
// Before a description has been set the property is null, which becomes nullopt.
std::optional<SessionDescription> readDescription(GstElement* webrtc, const char* property) {
    GstWebRTCSessionDescription* d = nullptr;
    g_object_get(webrtc, property, &d, nullptr);
    if (!d) {
        return std::nullopt;
    }
    SessionDescription out = fromGst(d);
    gst_webrtc_session_description_free(d);
    return out;
}

// Only elements derived from GstBaseSink are sure to have the async property, so others, bins
// included, pass through untouched.
void asyncOffIfSink(GstElement* element) {
    if (GST_IS_BASE_SINK(element)) {
        g_object_set(element, "async", FALSE, nullptr);
    }
}

void onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
    asyncOffIfSink(element);
}

// Visits elements at every depth, nested bins included. The visitor gets no reference of its own
// and must take one if it keeps the element beyond the call.
template <typename Visit>
void forEachDescendant(GstElement* bin, Visit visit) {
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        visit(GST_ELEMENT(g_value_get_object(&item)));
        // One GValue serves the whole walk; resetting it drops the reference to the last element
        // before the next step fills it.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

// A sink that waits for preroll would take the running pipeline back to paused until remote audio arrives,
// stopping capture and the connection meanwhile. Bins such as autoaudiosink make their real sink only when
// they start, so sinks added later are caught too.
void setAsyncOff(GstElement* element) {
    asyncOffIfSink(element);
    if (GST_IS_BIN(element)) {
        // Connected before the walk, so a sink added in between is still caught. Meeting the same
        // sink twice does no harm.
        g_signal_connect(element, "deep-element-added", G_CALLBACK(&onDeepElementAdded), nullptr);
        forEachDescendant(element, &asyncOffIfSink);
    }
}

// Going down, the pipeline's own order cannot always stop an element before the ones upstream of it (the
// connection's bin both feeds and is fed): a source's streaming thread then stays blocked in a full queue, or
// a sink's preroll, while the source waits for that thread to leave. Flushing every source first and stopping
// every sink wakes those threads, so each state change below returns.
void unblockStreamingThreads(GstElement* pipeline) {
    // Elements are collected with a reference first and acted on afterwards, so no state changes
    // while the iterator is still walking the bin.
    std::vector<GstElement*> sources;
    std::vector<GstElement*> sinks;
    forEachDescendant(pipeline, [&](GstElement* element) {
        // The same walk also visits what a bin contains, so only the elements inside it are acted
        // on.
        if (GST_IS_BIN(element)) {
            return;
        }
        if (GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SOURCE)) {
            sources.push_back(GST_ELEMENT(gst_object_ref(element)));
        } else if (GST_IS_BASE_SINK(element)) {
            sinks.push_back(GST_ELEMENT(gst_object_ref(element)));
        }
    });
    // A flush-start travels downstream from the source and makes the queues and sinks on its way
    // give up their waits.
    for (GstElement* source : sources) {
        gst_element_send_event(source, gst_event_new_flush_start());
        gst_object_unref(source);
    }
    for (GstElement* sink : sinks) {
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
}

}  // namespace

// What GStreamer threads may touch: the pipeline and the playback branch, under the mutex.
struct PeerConnection::Shared {
    // The connection's destructor releases the pipeline. webrtc is added to that pipeline, which
    // holds it from then on.
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    QString audioSink;
    bool playAudio = true;
    // The name of the probe element in the playback branch; addTrack passes it to a sender whose
    // capture needs the echo canceller.
    QString probeName;
    Relay<PeerConnection> relay;
    std::mutex mutex;
    // Set only when the whole playback branch is linked and started, so a non-null mixer can be
    // used at once.
    GstElement* mixer = nullptr;
    int branchCounter = 0;
    // Set at the start of shutdown and read on streaming threads without the mutex, hence atomic.
    std::atomic<bool> closing{false};

    // The mixer that plays remote audio through the echo canceller's probe; built at first need.
    GstElement* playbackMixer() {
        // Callers must hold the mutex: addTrack on the Qt thread and a received stream on a
        // streaming thread can both be the first to need the branch, and it may be built only
        // once.
        if (mixer) {
            return mixer;
        }
        GstElement* mix = makeElement("audiomixer");
        GstElement* convert = makeElement("audioconvert");
        GstElement* resample = makeElement("audioresample");
        // The probe sits after mixing and resampling, directly before the sink, so what it hears
        // is what is played.
        GstElement* probe = makeElement("webrtcechoprobe", probeName.toUtf8().constData());
        GError* error = nullptr;
        // TRUE gives the parsed bin ghost pads for its unlinked pads, which lets it be linked
        // below like a single sink element.
        GstElement* sink = gst_parse_bin_from_description(audioSink.toUtf8().constData(), TRUE, &error);
        g_clear_error(&error);
        // The error alone does not decide, since a recoverable problem can set it and still yield
        // a bin. With no bin at all, a fakesink discards the audio and the connection works on
        // without sound.
        if (!sink) {
            sink = makeElement("fakesink");
        }
        setAsyncOff(sink);
        gst_bin_add_many(GST_BIN(pipeline), mix, convert, resample, probe, sink, nullptr);
        if (!gst_element_link_many(mix, convert, resample, probe, sink, nullptr)) {
            throw RtcError("cannot build the audio playback branch");
        }
        // Started from the sink back to the mixer, so no element pushes into a neighbour that is
        // not running yet.
        for (GstElement* e : {sink, probe, resample, convert, mix}) {
            gst_element_sync_state_with_parent(e);
        }
        mixer = mix;
        return mixer;
    }
};

// Lets coroutines use something one at a time, in order of arrival. An Awaiter takes a free turn
// at once or joins the waiters, and a Guard passes the turn on when it goes out of scope. There is
// no lock, so all of this has to run on one thread.
struct PeerConnection::Turns {
    bool busy = false;
    bool closed = false;
    std::deque<std::coroutine_handle<>> waiters;

    struct Awaiter {
        // Shared ownership lets a suspended coroutine outlive the connection and still read the
        // closed flag.
        std::shared_ptr<Turns> turns;
        bool await_ready() {
            // After closing nobody is suspended any more: true leads straight to await_resume,
            // which throws.
            if (turns->closed) {
                return true;
            }
            if (!turns->busy) {
                turns->busy = true;
                return true;
            }
            return false;
        }
        void await_suspend(std::coroutine_handle<> h) { turns->waiters.push_back(h); }
        void await_resume() {
            // Tested again here because close() may have come during the wait. The throw happens
            // before the caller makes its Guard, so a turn that was never held is not handed on.
            if (turns->closed) {
                throw RtcError("peer connection closed");
            }
        }
    };
    struct Guard {
        std::shared_ptr<Turns> turns;
        // If A holds the turn while B and C wait, A's guard takes B off the queue and leaves busy
        // set, so no newcomer can slip in before B runs. B's guard does the same for C, and C's
        // finds no waiter and clears busy.
        ~Guard() {
            if (turns->waiters.empty()) {
                turns->busy = false;
                return;
            }
            auto next = turns->waiters.front();
            turns->waiters.pop_front();
            // Posted rather than resumed on the spot, since resuming here would run the next
            // coroutine inside the destructor of the one that is finishing.
            postToQt([next] { next.resume(); });
        }
    };
    // Resumes every waiter so that it fails instead of staying suspended. closed is set first,
    // because await_resume tests it. A waiter that a Guard has already taken off the queue is not
    // in the list, so it is not resumed twice.
    void close() {
        closed = true;
        for (auto h : waiters) {
            postToQt([h] { h.resume(); });
        }
        waiters.clear();
    }
};

// Callbacks on GStreamer threads: copy, then queue to the Qt thread.
struct PeerConnectionCallbacks {
    using Self = PeerConnection;

    // Runs fn on the Qt thread, unless the connection is destroyed or closed by then. The relay is
    // copied now but read only inside the posted call, since either can happen while the call is
    // queued.
    template <class F>
    static void later(gpointer data, F&& fn) {
        postToQt([relay = detail::relayFrom<Self>(data), fn = std::forward<F>(fn)] {
            if (Self* self = *relay; self && !self->closed_) {
                fn(self);
            }
        });
    }

    static void onNegotiationNeeded(GstElement*, gpointer data) {
        later(data, [](Self* self) { Q_EMIT self->negotiationNeeded(); });
    }
    static void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
        // The string belongs to the signal emission and may be gone when the queued call runs, so
        // it is copied first.
        QString copy = QString::fromUtf8(candidate);
        later(data, [mline, copy](Self* self) { self->onIceCandidate(int(mline), copy); });
    }
    // The state handlers share one pattern: the value is read on the GStreamer thread and compared
    // with the cached one on the Qt thread, so repeated notifications of one state give a single
    // Qt signal.
    static void onSignaling(GstElement* webrtc, GParamSpec*, gpointer data) {
        GstWebRTCSignalingState s{};
        g_object_get(webrtc, "signaling-state", &s, nullptr);
        later(data, [state = fromGst(s)](Self* self) {
            if (state != self->signaling_) {
                self->signaling_ = state;
                Q_EMIT self->signalingStateChanged(state);
            }
        });
    }
    static void onConnection(GstElement* webrtc, GParamSpec*, gpointer data) {
        GstWebRTCPeerConnectionState s{};
        g_object_get(webrtc, "connection-state", &s, nullptr);
        later(data, [state = fromGst(s)](Self* self) {
            if (state != self->connection_) {
                self->connection_ = state;
                Q_EMIT self->connectionStateChanged(state);
            }
        });
    }
    static void onIceConnection(GstElement* webrtc, GParamSpec*, gpointer data) {
        GstWebRTCICEConnectionState s{};
        g_object_get(webrtc, "ice-connection-state", &s, nullptr);
        later(data, [state = fromGst(s)](Self* self) {
            if (state != self->ice_) {
                self->ice_ = state;
                Q_EMIT self->iceConnectionStateChanged(state);
            }
        });
    }
    static void onIceGathering(GstElement* webrtc, GParamSpec*, gpointer data) {
        GstWebRTCICEGatheringState s{};
        g_object_get(webrtc, "ice-gathering-state", &s, nullptr);
        later(data, [state = fromGst(s)](Self* self) {
            if (state != self->gathering_) {
                self->gathering_ = state;
                Q_EMIT self->iceGatheringStateChanged(state);
            }
        });
    }
    static void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
        // Wrapped here so that no message of the channel can arrive before its handlers.
        auto* wrapper = new DataChannel(channel);
        // A QObject can be moved only from the thread it lives in, so this happens here. The
        // wrapper has no parent yet, as an object with a parent cannot be moved; onRemoteChannel
        // sets it later.
        if (auto* app = QCoreApplication::instance()) {
            wrapper->moveToThread(app->thread());
        }
        // later() would not do here: it drops the call when the connection is gone, and nobody
        // would be left to delete the wrapper.
        postToQt([relay = detail::relayFrom<Self>(data), wrapper] {
            Self* self = *relay;
            if (!self || self->closed_) {
                delete wrapper;
                return;
            }
            self->onRemoteChannel(wrapper);
        });
    }

    // Stores each frame as the feed's newest and keeps at most one delivery queued. If three
    // frames arrive before the Qt thread gets to run, the first posts the call, the other two only
    // replace the image, and the track receives just the third, while the frames counter grows by
    // three. A slow Qt thread thus skips frames instead of piling them up.
    static GstFlowReturn onVideoSample(GstAppSink* sink, gpointer data) {
        auto feed = *static_cast<std::shared_ptr<RemoteFeed>*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        // Null comes when the sink is stopped or at the end of the stream, which is no error here.
        if (!sample) {
            return GST_FLOW_OK;
        }
        GstVideoInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
            gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            const auto* pixels = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            // The QImage constructor only wraps the mapped memory, so the deep copy has to be made
            // before the unmap. The stride is passed along because rows may be padded beyond four
            // bytes per pixel.
            QImage image = QImage(pixels, info.width, info.height, stride, QImage::Format_RGB32).copy();
            gst_video_frame_unmap(&frame);
            {
                std::lock_guard lock(feed->mutex);
                feed->latest = std::move(image);
            }
            feed->frames.fetch_add(1);
            if (!feed->framePending.exchange(true)) {
                postToQt([feed] {
                    QImage latest;
                    {
                        std::lock_guard lock(feed->mutex);
                        latest = std::move(feed->latest);
                    }
                    feed->framePending = false;
                    // The image is null when an earlier call took it after it was stored but
                    // before the streaming thread tested framePending. That frame was delivered by
                    // the earlier call, so this one has nothing to do.
                    if (feed->track && !latest.isNull()) {
                        feed->track->deliverFrame(std::move(latest));
                    }
                });
            }
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // pad-added: the receive branch must be linked here, on the streaming thread.
    static void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
        // Sink pads of webrtcbin belong to what is sent; received media comes out of source pads.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
            return;
        }
        auto shared = *static_cast<std::shared_ptr<PeerConnection::Shared>*>(data);
        // closed_ belongs to the Qt thread, so the atomic flag is asked here.
        if (shared->closing) {
            return;
        }
        // A pad has no current caps until a caps event has passed through it; what the pad could
        // produce then serves instead.
        detail::CapsPtr caps(gst_pad_get_current_caps(pad));
        if (!caps) {
            caps.reset(gst_pad_query_caps(pad, nullptr));
        }
        const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
        const char* media = gst_structure_get_string(s, "media");
        const char* encoding = gst_structure_get_string(s, "encoding-name");
        auto feed = std::make_shared<RemoteFeed>();
        // Everything but video counts as audio, a missing media field included, since g_strcmp0
        // accepts null.
        feed->kind = g_strcmp0(media, "video") == 0 ? MediaKind::Video : MediaKind::Audio;
        feed->encoding = QString::fromUtf8(encoding ? encoding : "");
        // The mid links the track to its section of the SDP. It stays empty if the pad has no
        // transceiver or the transceiver has no mid yet.
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            gchar* mid = nullptr;
            g_object_get(transceiver, "mid", &mid, nullptr);
            feed->mid = QString::fromUtf8(mid);
            g_free(mid);
            gst_object_unref(transceiver);
        }
        // An exception must not unwind through GStreamer's C frames. A failed branch is reported
        // as an error on the Qt thread instead, and no track is announced for it.
        try {
            linkReceiveBranch(*shared, pad, feed);
        } catch (const RtcError& e) {
            QString error = QString::fromUtf8(e.what());
            postToQt([relay = shared->relay, error] {
                if (Self* self = *relay) {
                    self->onBusError(error);
                }
            });
            return;
        }
        postToQt([relay = shared->relay, feed] {
            if (Self* self = *relay; self && !self->closed_) {
                self->onRemoteTrack(feed);
            }
        });
    }

    // Builds the chain behind a received pad by its encoding: VP8 ends in an appsink that yields
    // images, OPUS in the playback mixer or a fakesink, anything else in a fakesink. The chain is
    // started from its end back to the queue and the pad is linked last, so data meets only
    // running elements. The mutex is not recursive, so the caller must not hold it.
    static void linkReceiveBranch(PeerConnection::Shared& shared, GstPad* pad,
                                  const std::shared_ptr<RemoteFeed>& feed) {
        std::lock_guard lock(shared.mutex);
        const int n = ++shared.branchCounter;
        // The queue gives the branch a thread of its own, so decoding does not hold up the thread
        // that delivers from webrtcbin.
        std::vector<GstElement*> chain{makeElement("queue")};
        GstElement* mixer = nullptr;
        if (feed->encoding.compare(QLatin1String("VP8"), Qt::CaseInsensitive) == 0) {
            GstElement* sink = makeElement("appsink");
            // BGRx is the layout onVideoSample wraps as Format_RGB32, so the two must change
            // together. One buffer with drop keeps only the newest frame, and with sync off it is
            // handed out without waiting for the clock.
            detail::CapsPtr raw(gst_caps_from_string("video/x-raw,format=BGRx"));
            g_object_set(sink, "caps", raw.get(), "sync", FALSE, "async", FALSE, "max-buffers", 1u, "drop",
                         TRUE, nullptr);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = &onVideoSample;
            // The sink owns this heap copy of the shared pointer, which keeps the feed alive until
            // the sink releases its callbacks through the function below.
            gst_app_sink_set_callbacks(
                GST_APP_SINK(sink), &callbacks, new std::shared_ptr<RemoteFeed>(feed),
                [](gpointer d) { delete static_cast<std::shared_ptr<RemoteFeed>*>(d); });
            chain.insert(chain.end(), {makeElement("rtpvp8depay"), makeElement("vp8dec"),
                                       makeElement("videoconvert"), sink});
        } else if (feed->encoding.compare(QLatin1String("OPUS"), Qt::CaseInsensitive) == 0) {
            // This name is the key by which onLevel finds the track. The counter runs over all
            // received streams, so if video came first and audio second, the audio's element is
            // remote-level-2.
            feed->levelElement = QStringLiteral("remote-level-%1").arg(n);
            GstElement* level = makeElement("level", feed->levelElement.toUtf8().constData());
            // The cast matters: variadic arguments are not converted to the property's type, and
            // this one is read as 64 bits. The interval of 250 ms gives four reports a second.
            g_object_set(level, "interval", guint64(kAudioLevelInterval), "post-messages", TRUE, nullptr);
            chain.insert(chain.end(), {makeElement("rtpopusdepay"), makeElement("opusdec"),
                                       makeElement("audioconvert"), makeElement("audioresample"), level});
            if (shared.playAudio) {
                // The mixer stays out of the chain because all audio branches share it and it is
                // already in the pipeline and running; the loops below are for new elements only.
                mixer = shared.playbackMixer();
            } else {
                GstElement* sink = makeElement("fakesink");
                g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
                chain.push_back(sink);
            }
        } else {
            // A stream of another encoding is discarded, but still consumed: pushing into an
            // unlinked pad would return a not-linked error. Its track is announced like the
            // others.
            GstElement* sink = makeElement("fakesink");
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
            chain.push_back(sink);
        }
        // Elements can be linked only inside a common parent, so all of them are added before the
        // first link is made.
        for (GstElement* e : chain) {
            gst_bin_add(GST_BIN(shared.pipeline), e);
        }
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            if (!gst_element_link(chain[i], chain[i + 1])) {
                throw RtcError("cannot build the receive branch for " + feed->encoding.toStdString());
            }
        }
        // Linking asks the mixer for a new input pad, so each audio branch gets its own.
        if (mixer && !gst_element_link(chain.back(), mixer)) {
            throw RtcError("cannot link remote audio to playback");
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            gst_element_sync_state_with_parent(*it);
        }
        detail::GstPtr<GstPad> sinkPad(gst_element_get_static_pad(chain.front(), "sink"));
        if (gst_pad_link(pad, sinkPad.get()) != GST_PAD_LINK_OK) {
            throw RtcError("cannot link the received stream");
        }
    }

    // Runs on the thread that posts the message, often a streaming thread, so it only extracts
    // values and leaves the rest to later().
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gchar* debug = nullptr;
                gst_message_parse_error(message, &error, &debug);
                QString text =
                    QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(message->src)),
                                                 QString::fromUtf8(error ? error->message : "error"));
                g_clear_error(&error);
                g_free(debug);
                later(data, [text](Self* self) { self->onBusError(text); });
                break;
            }
            case GST_MESSAGE_ELEMENT: {
                const GstStructure* s = gst_message_get_structure(message);
                if (s && gst_structure_has_name(s, "level")) {
                    const GValue* rms = gst_structure_get_value(s, "rms");
                    // The floor of -200 dB stands for silence and remains if no value can be read.
                    // Of several channels the loudest counts: -30 and -18 give -18.
                    double loudest = -200.0;
                    // The values may come as a GStreamer list or as a GValueArray, so both are
                    // read. GLib has deprecated the second type, hence the muted warnings.
                    if (rms && GST_VALUE_HOLDS_LIST(rms)) {
                        for (guint i = 0; i < gst_value_list_get_size(rms); ++i) {
                            loudest = std::max(loudest, g_value_get_double(gst_value_list_get_value(rms, i)));
                        }
                    } else if (rms && G_VALUE_HOLDS_BOXED(rms)) {
                        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                        if (G_VALUE_TYPE(rms) == g_value_array_get_type()) {
                            auto* array = static_cast<GValueArray*>(g_value_get_boxed(rms));
                            for (guint i = 0; array && i < array->n_values; ++i) {
                                loudest =
                                    std::max(loudest, g_value_get_double(g_value_array_get_nth(array, i)));
                            }
                        }
                        G_GNUC_END_IGNORE_DEPRECATIONS
                    }
                    QString element = QString::fromUtf8(GST_OBJECT_NAME(message->src));
                    later(data, [element, loudest](Self* self) { self->onLevel(element, loudest); });
                }
                break;
            }
            case GST_MESSAGE_LATENCY:
                // Branches join the pipeline while it plays; without this its sinks keep the latency of an
                // empty pipeline and find every jitter-buffered buffer late.
                later(data, [](Self* self) { self->onLatencyChanged(); });
                break;
            default:
                break;
        }
        // Each message has been dealt with by now, and nothing here reads the bus queue, so
        // passing messages on would only let them pile up.
        return GST_BUS_DROP;
    }
};

// Servers, local addresses and handlers are all in place before the pipeline starts to play, so no
// state change or candidate passes unheard.
PeerConnection::PeerConnection(RtcConfiguration configuration, QObject* parent)
    : QObject(parent),
      config_(std::move(configuration)),
      shared_(std::make_shared<Shared>()),
      relay_(detail::makeRelay(this)),
      remoteTurns_(std::make_shared<Turns>()) {
    detail::ensureGstreamer();
    const int n = ++g_pipelineCounter;
    shared_->pipeline = gst_pipeline_new(QStringLiteral("peer-%1").arg(n).toUtf8().constData());
    shared_->webrtc = makeElement("webrtcbin", "webrtc");
    shared_->audioSink = config_.audioSink;
    shared_->playAudio = config_.playRemoteAudio;
    shared_->probeName = QStringLiteral("echo-probe-%1").arg(n);
    shared_->relay = relay_;
    // Max-bundle carries all media and data over a single transport.
    g_object_set(shared_->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    for (const QString& server : config_.iceServers) {
        if (server.startsWith(QLatin1String("stun:"))) {
            const QString url = QStringLiteral("stun://") + server.mid(5);
            g_object_set(shared_->webrtc, "stun-server", url.toUtf8().constData(), nullptr);
        } else if (server.startsWith(QLatin1String("turn"))) {
            gboolean ok = FALSE;
            g_signal_emit_by_name(shared_->webrtc, "add-turn-server", server.toUtf8().constData(), &ok);
        }
    }
    gst_bin_add(GST_BIN(shared_->pipeline), shared_->webrtc);

    GstWebRTCICE* ice = nullptr;
    g_object_get(shared_->webrtc, "ice-agent", &ice, nullptr);
    // The ICE object may come from an implementation without libnice's agent, so that property is
    // looked up before it is read.
    if (ice) {
        // libnice would otherwise probe the LAN for UPnP gateways.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
            GObject* agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent) {
                g_object_set(agent, "upnp", FALSE, nullptr);
                g_object_unref(agent);
            }
        }
        for (const QString& address : config_.localAddresses) {
            gboolean ok = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &ok);
            // An address that is not accepted fails the construction, because the connection would
            // otherwise gather without an interface it was told to use.
            if (!ok) {
                gst_object_unref(ice);
                throw RtcError("ICE refused the local address " + address.toStdString());
            }
        }
        gst_object_unref(ice);
    }
    connectNative();
    // The pipeline plays from the beginning, even with nothing to send. Receive and playback
    // branches join it later and bring themselves up to its state.
    if (gst_element_set_state(shared_->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        throw RtcError("the media pipeline did not start");
    }
}

// An element must be in the NULL state before its last reference goes, so the shutdown comes
// first. After an earlier close() it returns at once.
PeerConnection::~PeerConnection() {
    shutDown(false);
    gst_object_unref(shared_->pipeline);
}

void PeerConnection::connectNative() {
    using C = PeerConnectionCallbacks;
    GstElement* w = shared_->webrtc;
    // The ids are kept for shutDown, which disconnects them all from webrtc, so a handler on
    // another object must not go into this list. pad-added gets the shared state instead of the
    // relay because it works on the pipeline from the streaming thread.
    handlers_ = {
        detail::connectRelay(w, "on-negotiation-needed", G_CALLBACK(&C::onNegotiationNeeded), relay_),
        detail::connectRelay(w, "on-ice-candidate", G_CALLBACK(&C::onIceCandidate), relay_),
        detail::connectRelay(w, "notify::signaling-state", G_CALLBACK(&C::onSignaling), relay_),
        detail::connectRelay(w, "notify::connection-state", G_CALLBACK(&C::onConnection), relay_),
        detail::connectRelay(w, "notify::ice-connection-state", G_CALLBACK(&C::onIceConnection), relay_),
        detail::connectRelay(w, "notify::ice-gathering-state", G_CALLBACK(&C::onIceGathering), relay_),
        detail::connectRelay(w, "on-data-channel", G_CALLBACK(&C::onDataChannel), relay_),
        g_signal_connect_data(
            w, "pad-added", G_CALLBACK(&C::onPadAdded), new std::shared_ptr<Shared>(shared_),
            [](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<Shared>*>(d); }, GConnectFlags(0)),
    };
    detail::GstPtr<GstBus> bus(gst_element_get_bus(shared_->pipeline));
    // A sync handler is called as each message is posted and needs no GLib main loop. It owns its
    // copy of the relay, freed when shutDown removes the handler.
    gst_bus_set_sync_handler(bus.get(), &C::onBusMessage, new Relay<PeerConnection>(relay_),
                             [](gpointer d) { delete static_cast<Relay<PeerConnection>*>(d); });
}

// The list holds weak references, so it does not keep finished operations alive. They are swept
// out at the next call, and shutDown fails those still waiting.
void PeerConnection::trackPending(const PromiseOp& op) {
    std::erase_if(pending_, [](const auto& w) { return w.expired(); });
    pending_.push_back(op.state());
}

// Adjusts the transceivers, waits for senders that are not ready, then asks webrtcbin. Senders are
// waited for one after another, so two that stay silent can delay the offer by up to ten seconds.
// The outcome of a wait is not examined: after a timeout the offer is made all the same.
QCoro::Task<SessionDescription> PeerConnection::createOffer(OfferOptions options) {
    if (closed_) {
        throw RtcError("createOffer: peer connection closed");
    }
    // The connection can be destroyed during a wait, so members may be touched again only after
    // this token has been asked.
    auto alive = lifetime_.token();
    applyOfferOptions(options);
    // An offer made before a video sender's caps arrived would lack its SSRC and header extensions.
    const std::vector<QPointer<RtpSender>> senders(senders_.begin(), senders_.end());  // may grow meanwhile
    for (const QPointer<RtpSender>& sender : senders) {
        // The QPointer turns null if the sender was deleted during an earlier wait. A sender
        // without a track has no caps to wait for.
        if (sender && sender->track() && !sender->offerable()) {
            auto ready = qCoro(sender.data(), &RtpSender::readyForOffer, kSenderCapsWait);
            co_await ready;
            if (alive.gone("createOffer")) {
                throw RtcError("createOffer: peer connection closed");
            }
        }
    }
    if (closed_) {
        throw RtcError("createOffer: peer connection closed");
    }
    QCoro::Task<SessionDescription> creating = createDescription("create-offer", "offer");
    SessionDescription offer = co_await creating;
    co_return offer;
}

QCoro::Task<SessionDescription> PeerConnection::createAnswer() {
    if (closed_) {
        throw RtcError("createAnswer: peer connection closed");
    }
    QCoro::Task<SessionDescription> creating = createDescription("create-answer", "answer");
    SessionDescription answer = co_await creating;
    co_return answer;
}

// action is the webrtcbin signal and field the entry of the reply that holds the description.
// After the wait only locals are used and no member, which is why no lifetime token is needed
// here.
QCoro::Task<SessionDescription> PeerConnection::createDescription(const char* action, const char* field) {
    PromiseOp op;
    // Registered before the signal goes out, so a shutdown at any later point finds the operation
    // and can fail it.
    trackPending(op);
    g_signal_emit_by_name(shared_->webrtc, action, nullptr, op.promise());
    auto waiting = op.wait();
    detail::StructurePtr reply = co_await waiting;
    GstWebRTCSessionDescription* description = nullptr;
    // webrtcbin can answer with a structure that holds an error instead of a description; that and
    // an empty reply both end in the exception.
    if (!reply ||
        !gst_structure_get(reply.get(), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr) ||
        !description) {
        throw RtcError(std::string(action) + " gave no description");
    }
    SessionDescription out = fromGst(description);
    gst_webrtc_session_description_free(description);
    co_return out;
}

// Does the work for both the local and the remote setter; action names the webrtcbin signal and
// also prefixes the error texts.
QCoro::Task<> PeerConnection::setDescription(const char* action, const SessionDescription& description) {
    if (closed_) {
        throw RtcError(std::string(action) + ": peer connection closed");
    }
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &sdp);
    // SDP without a media section is turned down here together with text that does not parse,
    // before webrtcbin gets to see it.
    if (!sdp || gst_sdp_message_medias_len(sdp) == 0) {
        if (sdp) {
            gst_sdp_message_free(sdp);
        }
        throw RtcError(std::string(action) + ": the session description is not valid SDP");
    }
    // The new description takes over sdp, so from here on only native is freed.
    GstWebRTCSessionDescription* native = gst_webrtc_session_description_new(toGst(description.type), sdp);
    auto alive = lifetime_.token();
    PromiseOp op;
    trackPending(op);
    g_signal_emit_by_name(shared_->webrtc, action, native, op.promise());
    // webrtcbin makes its own copy, so this one can go before the promise is answered.
    gst_webrtc_session_description_free(native);
    auto waiting = op.wait();
    co_await waiting;
    // senders_ is a member, so the loop below may run only if the connection still exists.
    if (alive.gone(action)) {
        throw RtcError(std::string(action) + ": peer connection closed");
    }
    // Repeated after every description, local or remote, so bridgeKeyframeRequests has to cope
    // with several calls for the same sender.
    for (auto* sender : senders_) {
        sender->bridgeKeyframeRequests(shared_->webrtc);
    }
}

// The description is taken by value because the coroutine can outlast the caller's argument.
// setDescription may then use a reference, as this frame stays until it is done.
QCoro::Task<> PeerConnection::setLocalDescription(SessionDescription description) {
    QCoro::Task<> setting = setDescription("set-local-description", description);
    co_await setting;
}

// Remote descriptions are applied in call order, each waiting until the one before has finished.
// The token and the turns are local copies taken before the wait, so nothing of the connection is
// needed while this is suspended.
QCoro::Task<> PeerConnection::setRemoteDescription(SessionDescription description) {
    auto alive = lifetime_.token();
    auto turns = remoteTurns_;
    Turns::Awaiter turn{turns};
    co_await turn;
    // Made only once the turn is held, and kept until the description is applied or an exception
    // leaves the function; both ways the next caller gets its turn.
    Turns::Guard guard{turns};
    if (alive.gone("set-remote-description")) {
        throw RtcError("set-remote-description: peer connection closed");
    }
    QCoro::Task<> setting = setDescription("set-remote-description", description);
    co_await setting;
}

// Finishes without suspending: the candidate is handed over and no verdict is awaited. An empty
// candidate, which marks the end of candidates, is ignored. A leading "a=" is cut off, so
// "a=candidate:1 ..." becomes "candidate:1 ...".
QCoro::Task<> PeerConnection::addIceCandidate(IceCandidate candidate) {
    if (closed_) {
        throw RtcError("addIceCandidate: peer connection closed");
    }
    if (!candidate.candidate.isEmpty()) {
        QString line = candidate.candidate;
        if (line.startsWith(QLatin1String("a="))) {
            line = line.mid(2);
        }
        g_signal_emit_by_name(shared_->webrtc, "add-ice-candidate", guint(candidate.sdpMLineIndex),
                              line.toUtf8().constData());
    }
    co_return;
}

QCoro::Task<StatsReport> PeerConnection::getStats() {
    if (closed_) {
        throw RtcError("getStats: peer connection closed");
    }
    PromiseOp op;
    trackPending(op);
    // The null in place of a pad asks for the statistics of the whole connection.
    g_signal_emit_by_name(shared_->webrtc, "get-stats", nullptr, op.promise());
    auto waiting = op.wait();
    detail::StructurePtr reply = co_await waiting;
    co_return StatsReport::fromStructure(reply.get());
}

std::optional<SessionDescription> PeerConnection::localDescription() const {
    return closed_ ? std::nullopt : readDescription(shared_->webrtc, "local-description");
}

std::optional<SessionDescription> PeerConnection::remoteDescription() const {
    return closed_ ? std::nullopt : readDescription(shared_->webrtc, "remote-description");
}

RtpSender* PeerConnection::addTrack(MediaTrackPtr track, TransceiverInit init) {
    if (closed_) {
        throw RtcError("addTrack: peer connection closed");
    }
    if (!track) {
        throw RtcError("addTrack: no track");
    }
    QString probe;
    // Echo can be cancelled only against sound played through the probe. Without local playback of
    // remote audio the probe name stays empty.
    if (track->kind() == MediaKind::Audio && track->source().echoCancellation && config_.playRemoteAudio) {
        std::lock_guard lock(shared_->mutex);
        shared_->playbackMixer();  // the canceller needs its probe to exist first
        probe = shared_->probeName;
    }
    auto* sender = new RtpSender(shared_->pipeline, shared_->webrtc, std::move(track), init, probe, this);
    senders_.push_back(sender);
    // The native transceiver is tied to its sender right away. If transceivers() met it first, it
    // would be wrapped without a sender, and wrap() keeps the first wrapper.
    GstWebRTCRTPTransceiver* native = nullptr;
    g_object_get(sender->webrtcPad(), "transceiver", &native, nullptr);
    if (native) {
        wrap(native, sender);
        gst_object_unref(native);
    }
    return sender;
}

// Adds a media section without a sender. Inactive is taken over from init; every other direction
// becomes RecvOnly, since there is no track here that could be sent.
RtpTransceiver* PeerConnection::addTransceiver(MediaKind kind, TransceiverInit init) {
    if (closed_) {
        throw RtcError("addTransceiver: peer connection closed");
    }
    const bool video = kind == MediaKind::Video;
    // The caps settle codec and clock for the section before any media exists: VP8 at 90000 Hz or
    // OPUS at 48000 Hz, the rates RTP uses for them.
    detail::CapsPtr caps(gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING,
                                             video ? "video" : "audio", "encoding-name", G_TYPE_STRING,
                                             video ? "VP8" : "OPUS", "payload", G_TYPE_INT,
                                             video ? kVideoPayloadType : kAudioPayloadType, "clock-rate",
                                             G_TYPE_INT, video ? 90000 : 48000, nullptr));
    GstWebRTCRTPTransceiverDirection direction = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
    if (init.direction == TransceiverDirection::Inactive) {
        direction = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
    }
    GstWebRTCRTPTransceiver* native = nullptr;
    g_signal_emit_by_name(shared_->webrtc, "add-transceiver", direction, caps.get(), &native);
    if (!native) {
        throw RtcError("webrtcbin refused a new transceiver");
    }
    RtpTransceiver* wrapped = wrap(native, nullptr);
    gst_object_unref(native);
    return wrapped;
}

// Keeps one wrapper for each native transceiver, found by its pointer, so callers get the same
// object every time. For one already wrapped, the sender argument has no effect.
RtpTransceiver* PeerConnection::wrap(GstWebRTCRTPTransceiver* native, RtpSender* sender) {
    for (auto* t : transceivers_) {
        if (t->native() == native) {
            return t;
        }
    }
    GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
    g_object_get(native, "kind", &kind, nullptr);
    // The sender's kind is preferred, as the native one can still be unknown. Without a sender,
    // everything except video is taken as audio.
    MediaKind ours =
        sender ? sender->kind() : (kind == GST_WEBRTC_KIND_VIDEO ? MediaKind::Video : MediaKind::Audio);
    auto* wrapped = new RtpTransceiver(native, ours, sender, this);
    transceivers_.push_back(wrapped);
    return wrapped;
}

// webrtcbin also creates transceivers by itself, for instance for sections of a remote offer. They
// are picked up here on request; after closing, the list stays as it was.
std::vector<RtpTransceiver*> PeerConnection::transceivers() {
    if (!closed_) {
        GArray* all = nullptr;
        g_signal_emit_by_name(shared_->webrtc, "get-transceivers", &all);
        for (guint i = 0; all && i < all->len; ++i) {
            wrap(g_array_index(all, GstWebRTCRTPTransceiver*, i), nullptr);
        }
        if (all) {
            g_array_unref(all);
        }
    }
    return transceivers_;
}

std::vector<RtpSender*> PeerConnection::senders() const {
    return senders_;
}
std::vector<RemoteTrack*> PeerConnection::remoteTracks() const {
    return remoteTracks_;
}
std::vector<DataChannel*> PeerConnection::dataChannels() const {
    return channels_;
}

// For each kind, an unset option changes nothing. False takes receiving away, so SendRecv becomes
// SendOnly and RecvOnly becomes Inactive. True makes sure that at least one transceiver receives.
void PeerConnection::applyOfferOptions(const OfferOptions& options) {
    auto apply = [this](MediaKind kind, std::optional<bool> receive) {
        if (!receive) {
            return;
        }
        bool receiving = false;
        for (auto* t : transceivers()) {
            if (t->kind() != kind) {
                continue;
            }
            // This is the direction before the change. The receiving flag below may therefore be
            // out of date when the option is false, but it is used only when it is true, and then
            // nothing was changed.
            const auto d = t->direction();
            if (!*receive && d == TransceiverDirection::SendRecv) {
                t->setDirection(TransceiverDirection::SendOnly);
            } else if (!*receive && d == TransceiverDirection::RecvOnly) {
                t->setDirection(TransceiverDirection::Inactive);
            }
            receiving =
                receiving || d == TransceiverDirection::SendRecv || d == TransceiverDirection::RecvOnly;
        }
        // With a single SendOnly audio transceiver and the option true, receiving stays false and
        // a second, RecvOnly one is added. The next offer finds that one and adds nothing.
        if (*receive && !receiving) {
            addTransceiver(kind, {TransceiverDirection::RecvOnly, {}});
        }
    };
    apply(MediaKind::Audio, options.offerToReceiveAudio);
    apply(MediaKind::Video, options.offerToReceiveVideo);
}

DataChannel* PeerConnection::createDataChannel(const QString& label, const DataChannelInit& init) {
    if (closed_) {
        throw RtcError("createDataChannel: peer connection closed");
    }
    GstStructure* options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, init.ordered,
                                              "negotiated", G_TYPE_BOOLEAN, init.negotiated, nullptr);
    // Optional settings are passed on only when they are given, so webrtcbin's own defaults apply
    // to the rest.
    if (!init.protocol.isEmpty()) {
        gst_structure_set(options, "protocol", G_TYPE_STRING, init.protocol.toUtf8().constData(), nullptr);
    }
    if (init.maxRetransmits) {
        gst_structure_set(options, "max-retransmits", G_TYPE_INT, *init.maxRetransmits, nullptr);
    }
    if (init.maxPacketLifeTime) {
        gst_structure_set(options, "max-packet-lifetime", G_TYPE_INT, *init.maxPacketLifeTime, nullptr);
    }
    if (init.id) {
        gst_structure_set(options, "id", G_TYPE_INT, *init.id, nullptr);
    }
    GstWebRTCDataChannel* native = nullptr;
    g_signal_emit_by_name(shared_->webrtc, "create-data-channel", label.toUtf8().constData(), options,
                          &native);
    gst_structure_free(options);
    if (!native) {
        throw RtcError("webrtcbin refused the data channel '" + label.toStdString() + "'");
    }
    auto* channel = new DataChannel(native, this);
    g_object_unref(native);
    channels_.push_back(channel);
    return channel;
}

// Asks webrtcbin instead of returning signaling_, which changes only when the queued notification
// runs. Code that has just awaited a description thus sees the new state at once.
SignalingState PeerConnection::signalingState() const {
    if (closed_) {
        return SignalingState::Closed;
    }
    GstWebRTCSignalingState s{};
    g_object_get(shared_->webrtc, "signaling-state", &s, nullptr);
    return fromGst(s);
}

// Unlike signalingState(), this returns the state last announced, so it agrees with the signals a
// listener has received.
PeerConnectionState PeerConnection::connectionState() const {
    return closed_ ? PeerConnectionState::Closed : connection_;
}
IceConnectionState PeerConnection::iceConnectionState() const {
    return closed_ ? IceConnectionState::Closed : ice_;
}
IceGatheringState PeerConnection::iceGatheringState() const {
    return gathering_;
}

// Counts the m= lines of the local description from zero and takes the mid of the wanted section.
// For mline 1, the first m= sets index to 0 and its a=mid:0 is passed over; the second sets it to
// 1 and its a=mid:1 yields "1". The result is empty without a local description, such a section or
// a mid in it.
QString PeerConnection::midForMLine(int mline) const {
    const auto local = localDescription();
    if (!local) {
        return {};
    }
    int index = -1;
    for (const QString& raw : local->sdp.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m="))) {
            ++index;
        } else if (index == mline && line.startsWith(QLatin1String("a=mid:"))) {
            return line.mid(6);
        }
    }
    return {};
}

void PeerConnection::onIceCandidate(int mline, const QString& candidate) {
    Q_EMIT iceCandidate(IceCandidate{candidate, midForMLine(mline), mline});
}

void PeerConnection::onRemoteTrack(std::shared_ptr<RemoteFeed> feed) {
    auto* track = new RemoteTrack(feed, this);
    // Entered in both collections before the signal, so a listener that asks for remoteTracks()
    // already finds it.
    remoteTracks_.push_back(track);
    if (!feed->levelElement.isEmpty()) {
        levelTracks_[feed->levelElement] = track;
    }
    Q_EMIT remoteTrackAdded(track);
}

void PeerConnection::onRemoteChannel(DataChannel* channel) {
    // The wrapper arrives without an owner; from here on it is deleted with the connection. Like
    // channels made locally, it goes into the list that shutDown releases.
    channel->setParent(this);
    channels_.push_back(channel);
    Q_EMIT dataChannelOpened(channel);
}

void PeerConnection::onBusError(const QString& error) {
    Q_EMIT errorOccurred(error);
}

// Queued here from the bus handler because that one runs in the middle of the posting element's
// work, where recalculating the whole pipeline would be out of place.
void PeerConnection::onLatencyChanged() {
    if (!shared_->closing) {
        gst_bin_recalculate_latency(GST_BIN(shared_->pipeline));
    }
}

void PeerConnection::onLevel(const QString& element, double rmsDb) {
    // A report can overtake the call that registers its track, and other level elements have no
    // entry at all; both are ignored.
    const auto it = levelTracks_.find(element);
    if (it != levelTracks_.end() && it->second) {
        it->second->deliverLevel(rmsDb);
    }
}

void PeerConnection::close() {
    shutDown(true);
}

// The order matters. The flags come first, so callbacks already under way back out and a nested
// call returns at once. Then the handlers go, the waiters fail and the senders and channels let
// go, and only then is the pipeline stopped. Remote tracks end after that.
void PeerConnection::shutDown(bool notify) {
    if (closed_) {
        return;
    }
    closed_ = true;
    shared_->closing = true;
    for (gulong id : handlers_) {
        // Disconnecting also frees the data the handler owned, such as the copy of the shared
        // state held for pad-added.
        g_signal_handler_disconnect(shared_->webrtc, id);
    }
    handlers_.clear();
    {
        detail::GstPtr<GstBus> bus(gst_element_get_bus(shared_->pipeline));
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    }
    // Waiting coroutines resume later, from the event loop, and see the failure.
    for (const auto& pending : pending_) {
        PromiseOp::fail(pending, QStringLiteral("peer connection closed"));
    }
    pending_.clear();
    // Calls queued in setRemoteDescription wait for a turn and not for a promise, so they have to
    // be woken separately.
    remoteTurns_->close();
    for (auto* sender : senders_) {
        sender->detach();
    }
    // From the destructor nothing is announced: listeners may be going away with us.
    for (auto* channel : channels_) {
        channel->blockSignals(!notify);
        channel->release();
    }
    unblockStreamingThreads(shared_->pipeline);
    // Going to NULL waits for the streaming threads to leave, so no further frame is produced once
    // the tracks end.
    gst_element_set_state(shared_->pipeline, GST_STATE_NULL);
    for (auto* track : remoteTracks_) {
        track->blockSignals(!notify);
        track->end();
    }
    if (!notify) {
        return;
    }
    // The native handlers are gone and queued later() calls now do nothing, so the closed states
    // are set and announced here, each only if it was not reached before.
    if (signaling_ != SignalingState::Closed) {
        signaling_ = SignalingState::Closed;
        Q_EMIT signalingStateChanged(signaling_);
    }
    if (connection_ != PeerConnectionState::Closed) {
        connection_ = PeerConnectionState::Closed;
        Q_EMIT connectionStateChanged(connection_);
    }
}

}  // namespace platform::rtc
