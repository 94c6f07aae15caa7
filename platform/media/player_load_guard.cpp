#include "platform/media/player_load_guard.h"

#include <gst/gst.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::media {
namespace {

struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    int guards = 0;
    std::thread::id loader;
};

Hold& hold() {
    static Hold state;
    return state;
}

// Runs in the thread that adds the pad, before the player's own handler sees it.
gboolean holdNewStream(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0]))
        return TRUE;
    auto* element = static_cast<GObject*>(g_value_get_object(&values[0]));
    // The player decodes its files with uridecodebin; other pipelines go their way.
    if (element == nullptr || g_strcmp0(G_OBJECT_TYPE_NAME(element), "GstURIDecodeBin") != 0)
        return TRUE;
    Hold& state = hold();
    std::unique_lock lock(state.mutex);
    if (state.guards > 0 && std::this_thread::get_id() != state.loader)
        state.released.wait_for(lock, PlayerLoadGuard::holdLimit, [&] { return state.guards == 0; });
    return TRUE;  // stays installed
}

void installOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_init_check(nullptr, nullptr, nullptr))
            return;
        // The signal exists once the element class does.
        gpointer elementClass = g_type_class_ref(GST_TYPE_ELEMENT);
        const guint padAdded = g_signal_lookup("pad-added", GST_TYPE_ELEMENT);
        if (padAdded != 0)
            g_signal_add_emission_hook(padAdded, 0, &holdNewStream, nullptr, nullptr);
        g_type_class_unref(elementClass);
    });
}

}  // namespace

PlayerLoadGuard::PlayerLoadGuard() {
    installOnce();
    Hold& state = hold();
    const std::lock_guard lock(state.mutex);
    ++state.guards;
    state.loader = std::this_thread::get_id();
}

PlayerLoadGuard::~PlayerLoadGuard() {
    Hold& state = hold();
    {
        const std::lock_guard lock(state.mutex);
        if (--state.guards == 0)
            state.loader = {};
    }
    state.released.notify_all();
}

}  // namespace platform::media
