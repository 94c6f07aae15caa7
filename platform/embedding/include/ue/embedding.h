/* The UI engine's embedding interface: what a host program and native plugins see of the engine.
 *
 * Plain C over opaque handles, so that code built with another compiler (mingw hosts and plugins) and code
 * that never links Qt can use it. Every call is made on the engine's main thread unless its comment says
 * otherwise. Bytes handed to the engine are copied before the call returns; bytes handed out are valid only
 * during the callback that receives them.
 */
#ifndef UE_EMBEDDING_H
#define UE_EMBEDDING_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(UE_BUILDING_ENGINE)
#define UE_EXPORT __declspec(dllexport)
#else
#define UE_EXPORT __declspec(dllimport)
#endif
#define UE_APP_EXPORT __declspec(dllexport)
#else
#define UE_EXPORT __attribute__((visibility("default")))
#define UE_APP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct UeProject* UeProjectRef;
typedef struct UeViewController* UeViewControllerRef;
typedef struct UeView* UeViewRef;
typedef struct UeEngine* UeEngineRef;
typedef struct UeMessenger* UeMessengerRef;
typedef struct UePluginRegistrar* UePluginRegistrarRef;
typedef struct UeMessageResponseHandle UeMessageResponseHandle;

/* ---- Engine project ---- */

/* A project names the folder that holds the application library "app.so". A relative path is taken relative
 * to the folder of the running program, never to the current directory. */
UE_EXPORT UeProjectRef ue_project_create(const char* folder_path_utf8);
/* The arguments handed to the application's entry point (without the program path), copied. */
UE_EXPORT void ue_project_set_entry_arguments(UeProjectRef project, int argc, const char** argv_utf8);
UE_EXPORT void ue_project_destroy(UeProjectRef project);

/* ---- View controller and view ---- */

/* Starts an engine and its root view for the project (copied). Never NULL; when the engine could not start
 * (no application library, no entry point) the controller has neither engine nor view. */
UE_EXPORT UeViewControllerRef ue_view_controller_create(int width, int height, UeProjectRef project);
/* Stops the engine: plugin registrars are told first, then the view goes; messenger handles stay safe to call
 * but do nothing from then on. */
UE_EXPORT void ue_view_controller_destroy(UeViewControllerRef controller);
UE_EXPORT UeEngineRef ue_view_controller_get_engine(UeViewControllerRef controller);
UE_EXPORT UeViewRef ue_view_controller_get_view(UeViewControllerRef controller);
/* Offers a message of the host's top-level window to the engine first. Returns true (and sets *result) when
 * the engine handled it; the host then returns *result from its window procedure. */
UE_EXPORT bool ue_view_controller_handle_top_level_window_message(UeViewControllerRef controller, void* hwnd,
                                                                  unsigned message, uintptr_t wparam,
                                                                  intptr_t lparam, intptr_t* result);
/* Asks for a new frame of the root view (also when it is not shown yet). */
UE_EXPORT void ue_view_controller_force_redraw(UeViewControllerRef controller);

/* The HWND of the view on Windows; the root QWidget* on the Qt engine. */
UE_EXPORT void* ue_view_get_native_window(UeViewRef view);

/* ---- Engine ---- */

UE_EXPORT void ue_engine_reload_system_fonts(UeEngineRef engine);
/* Calls cb once, on the main thread, after the next frame of the root view has been completely drawn. */
UE_EXPORT void ue_engine_set_next_frame_callback(UeEngineRef engine, void (*cb)(void* user), void* user);
/* The host side's messenger: messages sent here reach the application's handlers and the other way round. */
UE_EXPORT UeMessengerRef ue_engine_get_messenger(UeEngineRef engine);
/* One registrar per plugin name and engine; the same name gives the same registrar. */
UE_EXPORT UePluginRegistrarRef ue_engine_get_plugin_registrar(UeEngineRef engine, const char* plugin_name);

/* ---- Plugin registrar ---- */

typedef void (*UeRegistrarDestroyed)(UePluginRegistrarRef registrar);

UE_EXPORT UeMessengerRef ue_plugin_registrar_get_messenger(UePluginRegistrarRef registrar);
/* The engine's view, for plugins that need the window (may be NULL). */
UE_EXPORT UeViewRef ue_plugin_registrar_get_view(UePluginRegistrarRef registrar);
/* Adds a function called when the engine stops, before the registrar goes away. Each distinct function is
 * kept once, so wrappers compiled into several libraries can each register their own. */
UE_EXPORT void ue_plugin_registrar_set_destruction_handler(UePluginRegistrarRef registrar,
                                                           UeRegistrarDestroyed handler);

/* ---- Messenger ---- */

typedef struct UeMessage {
    size_t struct_size; /* sizeof(UeMessage) */
    const char* channel;
    const uint8_t* message; /* NULL when message_size is 0 */
    size_t message_size;
    const UeMessageResponseHandle* response_handle;
} UeMessage;

/* A reply of the other side; data is NULL and size 0 for the empty reply ("not implemented", no handler). */
typedef void (*UeBinaryReply)(const uint8_t* data, size_t size, void* user);
typedef void (*UeMessageCallback)(UeMessengerRef messenger, const UeMessage* message, void* user);

/* Queues a message for the other side's handler of the channel; delivery happens later on the main loop, in
 * the order sent, never inside this call. Returns false when the engine has stopped.
 * Handlers and replies never run inside one another: a handler that spins a nested event loop (a modal
 * dialog's exec, for example) holds back all further deliveries until it returns, so start such loops outside
 * handlers. */
UE_EXPORT bool ue_messenger_send(UeMessengerRef messenger, const char* channel, const uint8_t* message,
                                 size_t message_size);
/* As ue_messenger_send; reply is called once on the main thread with the other side's response. A channel
 * without a handler gets the empty reply. */
UE_EXPORT bool ue_messenger_send_with_reply(UeMessengerRef messenger, const char* channel,
                                            const uint8_t* message, size_t message_size, UeBinaryReply reply,
                                            void* user);
/* Sets (or, with cb NULL, removes) this side's handler for a channel. */
UE_EXPORT void ue_messenger_set_callback(UeMessengerRef messenger, const char* channel, UeMessageCallback cb,
                                         void* user);
/* Answers a delivered message; callable from any thread, once per message (a second answer returns false). An
 * empty response means "not implemented". */
UE_EXPORT bool ue_messenger_send_response(UeMessengerRef messenger, const UeMessageResponseHandle* handle,
                                          const uint8_t* data, size_t size);

/* ---- Process ---- */

/* Tells the engine that the host has (re)opened standard output and standard error (on a new console). */
UE_EXPORT void ue_resync_output_streams(void);

/* Runs the main thread's event loop until ue_quit_main_loop (or, on the Qt engine, until the last window
 * closed) and returns the exit code. Hosts with a message loop of their own (Win32) need not call it. The
 * stub engine runs a Win32 message loop on Windows; elsewhere it returns 0 at once. */
UE_EXPORT int ue_run_main_loop(void);
/* Ends ue_run_main_loop with `exit_code`. Any thread may call it while the view controller lives. */
UE_EXPORT void ue_quit_main_loop(int exit_code);

/* ---- Application library ---- */

typedef struct UeAppContext {
    size_t struct_size; /* sizeof(UeAppContext) */
    int argc;
    const char* const* argv;  /* UTF-8 entry-point arguments */
    UeMessengerRef messenger; /* the application side's messenger */
    void* root_view;          /* the QWidget* the application builds its interface into */
} UeAppContext;

/* The one export of the application library, called on the first pass of the engine's event loop. A non-zero
 * result is reported as a failed start. */
typedef int (*UeAppMain)(const UeAppContext* context);
#define UE_APP_MAIN_SYMBOL "ue_app_main"

#ifdef __cplusplus
}
#endif

#endif /* UE_EMBEDDING_H */
