/* The remote-input plugin's one export, called by the host once at start. */
#ifndef VELTRAC_PLUGIN_C_API_H
#define VELTRAC_PLUGIN_C_API_H

#include "ue/embedding.h"

#if defined(_WIN32)
#if defined(VELTRAC_PLUGIN_BUILDING)
#define VELTRAC_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VELTRAC_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define VELTRAC_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

VELTRAC_PLUGIN_EXPORT void VeltracPluginCApiRegisterWithRegistrar(UePluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif /* VELTRAC_PLUGIN_C_API_H */
