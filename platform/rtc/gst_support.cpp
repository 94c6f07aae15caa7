/*
 * Starts GStreamer once, turns GValues into QVariants and creates elements, reporting failures as
 * RtcError.
 */
#include "platform/rtc/gst_support.h"

#include "platform/rtc/rtc_types.h"

#include <QVariantMap>

#include <mutex>

namespace platform::rtc::detail {

// The outcome is kept in a static, so after a failed first attempt later calls throw the same
// message without trying again. Concurrent first callers wait for the one that runs the check.
void ensureGstreamer() {
    static std::once_flag once;
    static QString failure;
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = QStringLiteral("GStreamer could not start: %1").arg(error ? error->message : "unknown");
            g_clear_error(&error);
            return;
        }
        // Stops at the first missing factory, so the message names one element even if several are
        // absent. A found factory comes with a reference that must be dropped.
        for (const char* factory : {"webrtcbin", "nicesrc", "opusenc", "vp8enc", "rtpopuspay", "rtpvp8pay"}) {
            if (GstElementFactory* f = gst_element_factory_find(factory)) {
                gst_object_unref(f);
            } else {
                failure =
                    QStringLiteral("GStreamer element '%1' is not installed").arg(QLatin1String(factory));
                return;
            }
        }
    });
    if (!failure.isEmpty()) {
        throw RtcError(failure.toStdString());
    }
}

// Switches on the fundamental type, so derived types, such as a concrete enum, match their base
// case. Types without a case give an invalid QVariant.
QVariant toVariant(const GValue* value) {
    const GType type = G_VALUE_TYPE(value);
    switch (G_TYPE_FUNDAMENTAL(type)) {
        case G_TYPE_BOOLEAN:
            return bool(g_value_get_boolean(value));
        case G_TYPE_INT:
            return g_value_get_int(value);
        case G_TYPE_UINT:
            return g_value_get_uint(value);
        case G_TYPE_INT64:
            return qint64(g_value_get_int64(value));
        case G_TYPE_UINT64:
            return quint64(g_value_get_uint64(value));
        case G_TYPE_DOUBLE:
            return g_value_get_double(value);
        case G_TYPE_FLOAT:
            return double(g_value_get_float(value));
        case G_TYPE_STRING:
            return QString::fromUtf8(g_value_get_string(value));
        case G_TYPE_ENUM:
            return g_value_get_enum(value);
        default:
            break;
    }
    // A structure is a boxed type, so it falls through the switch and is matched here by exact
    // type. Fields are converted recursively; an unsupported one keeps its key with an invalid
    // value.
    if (type == GST_TYPE_STRUCTURE) {
        QVariantMap map;
        const GstStructure* s = gst_value_get_structure(value);
        const int n = gst_structure_n_fields(s);
        for (int i = 0; i < n; ++i) {
            const char* field = gst_structure_nth_field_name(s, i);
            map.insert(QString::fromUtf8(field), toVariant(gst_structure_get_value(s, field)));
        }
        return map;
    }
    return {};
}

GstElement* makeElement(const char* factory, const char* name) {
    // The new element has a floating reference, which the bin it is added to takes over. A null
    // name lets GStreamer pick a unique one.
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element) {
        throw RtcError(std::string("GStreamer element '") + factory + "' is not available");
    }
    return element;
}

}  // namespace platform::rtc::detail
