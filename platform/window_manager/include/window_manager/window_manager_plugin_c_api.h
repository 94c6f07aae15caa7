/* The window-manager plugin's one export, called by the host once at start with the plugin's registrar.
 * The plugin drives the top-level window that holds the registrar's view. */
#ifndef WINDOW_MANAGER_PLUGIN_C_API_H
#define WINDOW_MANAGER_PLUGIN_C_API_H

#include "ue/embedding.h"

#if defined(_WIN32)
#if defined(WINDOW_MANAGER_PLUGIN_BUILDING)
#define WINDOW_MANAGER_PLUGIN_EXPORT __declspec(dllexport)
#else
#define WINDOW_MANAGER_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define WINDOW_MANAGER_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

WINDOW_MANAGER_PLUGIN_EXPORT void WindowManagerPluginRegisterWithRegistrar(UePluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* WINDOW_MANAGER_PLUGIN_C_API_H */
