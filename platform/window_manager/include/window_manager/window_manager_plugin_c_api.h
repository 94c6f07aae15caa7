/* The window-manager plugin's registration, called by the host once at start with the plugin's registrar. The
 * plugin is linked into the host program (it is part of the host, not a deliverable of its own) and drives
 * the top-level window that holds the registrar's view. */
#ifndef WINDOW_MANAGER_PLUGIN_C_API_H
#define WINDOW_MANAGER_PLUGIN_C_API_H

#include "ue/embedding.h"

#ifdef __cplusplus
extern "C" {
#endif

void WindowManagerPluginRegisterWithRegistrar(UePluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* WINDOW_MANAGER_PLUGIN_C_API_H */
