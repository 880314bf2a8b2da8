#ifndef HOSTASSIST_PLUGIN_C_API_H
#define HOSTASSIST_PLUGIN_C_API_H

#include "engine/plugin_api.h"

#if defined(_WIN32)
#define HOSTASSIST_PLUGIN_EXPORT __declspec(dllexport)
#else
#define HOSTASSIST_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's only export: registers the "hostassist" channel with the engine. */
HOSTASSIST_PLUGIN_EXPORT void HostAssistPluginCApiRegisterWithRegistrar(KelmarPluginRegistrar *registrar);

#ifdef __cplusplus
}
#endif

#endif /* HOSTASSIST_PLUGIN_C_API_H */
