#ifndef KELMAR_ENGINE_PLUGIN_API_H
#define KELMAR_ENGINE_PLUGIN_API_H

/* The C boundary between the engine and a native plug-in. A plug-in exports one entry
 * function taking a KelmarPluginRegistrar pointer; everything it may do with the engine goes
 * through the registrar's function table, so the plug-in links nothing of the client and the
 * two sides may be built by different compilers. Byte buffers passed in are only valid for
 * the duration of the call. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KELMAR_PLUGIN_API_VERSION 1u

typedef struct KelmarPluginRegistrar KelmarPluginRegistrar;
/* The native side's messenger; opaque. */
typedef struct KelmarMessenger KelmarMessenger;
/* One pending answer to an incoming message; opaque, consumed by send_response. */
typedef struct KelmarMessageResponse KelmarMessageResponse;

/* An incoming message on a channel whose handler the plug-in set. The plug-in answers it
 * exactly once with send_response, during the call or later. */
typedef void (*KelmarMessageHandler)(
    KelmarMessenger *messenger, const uint8_t *message, size_t size, KelmarMessageResponse *response, void *user_data);
/* The answer to a message the plug-in sent; an empty answer means "not implemented". */
typedef void (*KelmarReplyHandler)(const uint8_t *reply, size_t size, void *user_data);
typedef void (*KelmarDestroyHandler)(void *user_data);

typedef struct KelmarRegistrarApi {
    /* sizeof(KelmarRegistrarApi) of the host, and KELMAR_PLUGIN_API_VERSION. */
    uint32_t struct_size;
    uint32_t version;

    KelmarMessenger *(*get_messenger)(KelmarPluginRegistrar *registrar);
    /* The top-level window of the client (an HWND on Windows); may be null. */
    void *(*get_native_window)(KelmarPluginRegistrar *registrar);
    /* The host calls `handler(user_data)` once when it goes away; the plug-in frees itself there. */
    void (*set_destruction_handler)(KelmarPluginRegistrar *registrar, KelmarDestroyHandler handler, void *user_data);

    /* A null handler removes the channel's handler. Returns 0 on failure. */
    int (*set_message_handler)(
        KelmarMessenger *messenger, const char *channel, KelmarMessageHandler handler, void *user_data);
    /* Returns 0 when the response is unknown or was already answered. */
    int (*send_response)(KelmarMessenger *messenger, KelmarMessageResponse *response, const uint8_t *data, size_t size);
    /* `reply` may be null when the plug-in does not want the answer. */
    int (*send_message)(KelmarMessenger *messenger, const char *channel, const uint8_t *message, size_t size,
        KelmarReplyHandler reply, void *user_data);
} KelmarRegistrarApi;

/* What the entry function receives. Hosts may keep more behind it. */
struct KelmarPluginRegistrar {
    const KelmarRegistrarApi *api;
};

typedef void (*KelmarPluginRegisterFunction)(KelmarPluginRegistrar *registrar);

#ifdef __cplusplus
}
#endif

#endif /* KELMAR_ENGINE_PLUGIN_API_H */
