#pragma once

// Glue between GStreamer threads and the Qt thread. Every callback of the media stack copies what it
// needs and queues the rest to the Qt thread through these helpers; nothing here blocks.

#include <gst/gst.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace platform::rtc::detail {

// Initialises GStreamer once and checks that the elements the facade builds on are present.
void ensureGstreamer();

// Runs fn on the Qt thread, later, in posting order. Dropped when no application exists.
inline void postToQt(std::function<void()> fn) {
    if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }
}

// A weak handle to a Qt object that GStreamer callbacks carry. The shared pointer is copied on any
// thread; the QPointer inside is read on the Qt thread only.
template <class T>
using Relay = std::shared_ptr<QPointer<T>>;

template <class T>
Relay<T> makeRelay(T* target) {
    return std::make_shared<QPointer<T>>(target);
}

// Connects a GLib signal whose user data is a heap copy of the relay, freed with the handler.
template <class T>
gulong connectRelay(gpointer instance, const char* signal, GCallback callback, const Relay<T>& relay) {
    auto* copy = new Relay<T>(relay);
    return g_signal_connect_data(
        instance, signal, callback, copy,
        [](gpointer data, GClosure*) { delete static_cast<Relay<T>*>(data); }, GConnectFlags(0));
}

template <class T>
const Relay<T>& relayFrom(gpointer data) {
    return *static_cast<Relay<T>*>(data);
}

struct GstObjectDeleter {
    void operator()(gpointer object) const {
        if (object) {
            gst_object_unref(object);
        }
    }
};
template <class T>
using GstPtr = std::unique_ptr<T, GstObjectDeleter>;

struct GstStructureDeleter {
    void operator()(GstStructure* s) const {
        if (s) {
            gst_structure_free(s);
        }
    }
};
using StructurePtr = std::unique_ptr<GstStructure, GstStructureDeleter>;

struct GstCapsDeleter {
    void operator()(GstCaps* c) const {
        if (c) {
            gst_caps_unref(c);
        }
    }
};
using CapsPtr = std::unique_ptr<GstCaps, GstCapsDeleter>;

// Plain values of a statistics structure; nested structures become QVariantMap.
QVariant toVariant(const GValue* value);

// Creates an element or throws RtcError naming the missing factory.
GstElement* makeElement(const char* factory, const char* name = nullptr);

}  // namespace platform::rtc::detail
