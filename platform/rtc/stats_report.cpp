/*
 * Flattens the nested structure webrtcbin replies with into a list of entries that can be searched
 * by type and media kind. fromStructure() walks the reply and collect() turns each nested
 * structure into one entry. The searches return pointers into the report's own vector, so they
 * hold only while the report lives and its entries stay unchanged.
 */
#include "platform/rtc/stats_report.h"

#include "platform/rtc/gst_support.h"

#include <gst/webrtc/webrtc.h>

namespace platform::rtc {

namespace {

QString typeName(const GstStructure* s) {
    GstWebRTCStatsType type{};
    if (!gst_structure_get_enum(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, reinterpret_cast<gint*>(&type))) {
        return {};
    }
    // The class reference keeps the enum's value table alive while the nick is read; the name is
    // copied into a QString before the reference goes. The nick is the dashed form that ofType()
    // compares with.
    GEnumClass* klass = G_ENUM_CLASS(g_type_class_ref(GST_TYPE_WEBRTC_STATS_TYPE));
    const GEnumValue* value = g_enum_get_value(klass, type);
    QString name = value ? QString::fromUtf8(value->value_nick) : QString();
    g_type_class_unref(klass);
    return name;
}

gboolean collect(GQuark field, const GValue* value, gpointer data) {
    auto* report = static_cast<StatsReport*>(data);
    // Returning TRUE means go on: a field that is no structure is skipped without ending the walk.
    if (G_VALUE_TYPE(value) != GST_TYPE_STRUCTURE) {
        return TRUE;
    }
    const GstStructure* s = gst_value_get_structure(value);
    StatsEntry entry;
    entry.type = typeName(s);
    const char* id = gst_structure_get_string(s, "id");
    entry.id = id ? QString::fromUtf8(id) : QString::fromUtf8(g_quark_to_string(field));
    // A missing timestamp leaves the entry's default of 0.
    gst_structure_get_double(s, "timestamp", &entry.timestampMs);
    const int n = gst_structure_n_fields(s);
    for (int i = 0; i < n; ++i) {
        const char* name = gst_structure_nth_field_name(s, i);
        if (g_str_equal(name, "type")) {
            continue;
        }
        entry.values.insert(QString::fromUtf8(name), detail::toVariant(gst_structure_get_value(s, name)));
    }
    report->entries.push_back(std::move(entry));
    return TRUE;
}

}  // namespace

std::vector<const StatsEntry*> StatsReport::ofType(const QString& type) const {
    std::vector<const StatsEntry*> found;
    for (const auto& entry : entries) {
        if (entry.type == type) {
            found.push_back(&entry);
        }
    }
    return found;
}

std::vector<const StatsEntry*> StatsReport::rtp(const QString& type, const QString& kind) const {
    std::vector<const StatsEntry*> found;
    for (const auto* entry : ofType(type)) {
        if (entry->kind() == kind) {
            found.push_back(entry);
        }
    }
    return found;
}

StatsReport StatsReport::fromStructure(const GstStructure* reply) {
    StatsReport report;
    if (reply) {
        gst_structure_foreach(reply, &collect, &report);
    }
    return report;
}

}  // namespace platform::rtc
