#include "hostassist_plugin/hostassist_plugin_c_api.h"

#include "host_assist_plugin.h"

void HostAssistPluginCApiRegisterWithRegistrar(KelmarPluginRegistrar *registrar)
{
    // Nothing may unwind into the host across the C boundary.
    try {
        if (engine::PluginRegistrar *wrapper = engine::PluginRegistrar::forHandle(registrar)) {
            hostassist::HostAssistPlugin::RegisterWithRegistrar(wrapper);
        }
    } catch (...) {
    }
}
