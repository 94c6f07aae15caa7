// The parts of the C interface that every engine shares: projects, messengers and registrars.
#include <cstdio>

#include "engine_base.h"

extern "C" {

// The project is allocated here and released with ue_project_destroy(). A null path yields a null
// project.
UE_EXPORT UeProjectRef ue_project_create(const char* folder_path_utf8) {
    if (folder_path_utf8 == nullptr) {
        return nullptr;
    }
    return new UeProject{folder_path_utf8, {}};
}

UE_EXPORT void ue_project_set_entry_arguments(UeProjectRef project, int argc, const char** argv_utf8) {
    if (project == nullptr) {
        return;
    }
    // Each call replaces the earlier arguments rather than adding to them, so a null array simply
    // leaves the list empty.
    project->arguments.clear();
    if (argv_utf8 == nullptr) {
        return;
    }
    for (int i = 0; i < argc; ++i) {
        // A null entry becomes an empty string, so the arguments after it keep their positions.
        project->arguments.emplace_back(argv_utf8[i] ? argv_utf8[i] : "");
    }
}

// Deleting null does nothing, so a project that was never created may be passed.
UE_EXPORT void ue_project_destroy(UeProjectRef project) {
    delete project;
}

// The controller keeps ownership of the engine; the caller only borrows the pointer and must not
// delete it.
UE_EXPORT UeEngineRef ue_view_controller_get_engine(UeViewControllerRef controller) {
    return controller ? controller->engine.get() : nullptr;
}

// Null both for a null controller and for one that holds no engine.
UE_EXPORT UeViewRef ue_view_controller_get_view(UeViewControllerRef controller) {
    return controller && controller->engine ? controller->engine->view() : nullptr;
}

UE_EXPORT bool ue_view_controller_handle_top_level_window_message(UeViewControllerRef, void*, unsigned,
                                                                  uintptr_t, intptr_t, intptr_t*) {
    return false;  // neither engine needs the host's window messages
}

UE_EXPORT void ue_view_controller_force_redraw(UeViewControllerRef controller) {
    if (controller && controller->engine)
        controller->engine->forceRedraw();
}

UE_EXPORT void* ue_view_get_native_window(UeViewRef view) {
    return view ? view->native : nullptr;
}

UE_EXPORT void ue_resync_output_streams(void) {
    std::fflush(stdout);
    std::fflush(stderr);
}

// Gives the same host side messenger that the engine's plugin registrars give.
UE_EXPORT UeMessengerRef ue_engine_get_messenger(UeEngineRef engine) {
    return engine ? engine->messaging.hostSide() : nullptr;
}

UE_EXPORT UePluginRegistrarRef ue_engine_get_plugin_registrar(UeEngineRef engine, const char* plugin_name) {
    if (engine == nullptr || plugin_name == nullptr) {
        return nullptr;
    }
    // Asking again with the same name gives the same registrar, which the engine owns.
    return engine->registrar(plugin_name);
}

UE_EXPORT void ue_engine_reload_system_fonts(UeEngineRef engine) {
    if (engine)
        engine->reloadSystemFonts();
}

UE_EXPORT void ue_engine_set_next_frame_callback(UeEngineRef engine, void (*cb)(void* user), void* user) {
    if (engine)
        engine->setNextFrameCallback(cb, user);
}

UE_EXPORT UeMessengerRef ue_plugin_registrar_get_messenger(UePluginRegistrarRef registrar) {
    return registrar ? registrar->engine->messaging.hostSide() : nullptr;
}

UE_EXPORT UeViewRef ue_plugin_registrar_get_view(UePluginRegistrarRef registrar) {
    return registrar ? registrar->engine->view() : nullptr;
}

// A registrar can have several handlers, which UeEngine::shutdown() calls in the order they were
// added. They get only the registrar as argument, so a handler has to find its own state from
// that.
UE_EXPORT void ue_plugin_registrar_set_destruction_handler(UePluginRegistrarRef registrar,
                                                           UeRegistrarDestroyed handler) {
    if (registrar == nullptr || handler == nullptr) {
        return;
    }
    // A handler that is already present is not added again, so it runs once per registrar however
    // often it is set.
    for (UeRegistrarDestroyed existing : registrar->onDestroyed) {
        if (existing == handler) {
            return;
        }
    }
    registrar->onDestroyed.push_back(handler);
}

UE_EXPORT bool ue_messenger_send(UeMessengerRef messenger, const char* channel, const uint8_t* message,
                                 size_t message_size) {
    // A null reply callback marks a message whose sender wants no answer.
    return ue_messenger_send_with_reply(messenger, channel, message, message_size, nullptr, nullptr);
}

UE_EXPORT bool ue_messenger_send_with_reply(UeMessengerRef messenger, const char* channel,
                                            const uint8_t* message, size_t message_size, UeBinaryReply reply,
                                            void* user) {
    if (messenger == nullptr) {
        return false;
    }
    // The owner is checked and used under one lock, so code that takes this mutex to change the
    // owner cannot do so in between. The lock stays held while send() runs.
    std::lock_guard<std::mutex> lock(messenger->mutex);
    // A messenger without an owner is still a valid argument; the message is just not sent and the
    // result is false.
    return messenger->owner && messenger->owner->send(messenger, channel, message, message_size, reply, user);
}

// Sets, replaces or, with a null callback, removes the handler of one channel. A channel has at
// most one handler, so the latest call wins.
UE_EXPORT void ue_messenger_set_callback(UeMessengerRef messenger, const char* channel, UeMessageCallback cb,
                                         void* user) {
    if (messenger == nullptr || channel == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(messenger->mutex);
    // Without an owner the handler table is left as it is, for removals as well as additions.
    if (messenger->owner == nullptr) {
        return;
    }
    if (cb) {
        messenger->handlers[channel] = {cb, user};
    } else {
        messenger->handlers.erase(channel);
    }
}

UE_EXPORT bool ue_messenger_send_response(UeMessengerRef messenger, const UeMessageResponseHandle* handle,
                                          const uint8_t* data, size_t size) {
    if (messenger == nullptr) {
        return false;
    }
    // Takes the same lock as sending does, for the same reason: the owner must not change between
    // the check and the answer.
    std::lock_guard<std::mutex> lock(messenger->mutex);
    return messenger->owner && messenger->owner->respond(handle, data, size);
}

}  // extern "C"
