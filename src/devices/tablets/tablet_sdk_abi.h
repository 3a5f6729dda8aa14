/* The C interface between the program and the tablet SDK plugin, which reaches the signature pads of the
 * newer models.
 *
 * The plugin library QO_TABLET_SDK_LIBRARY makes tablet objects of the class QO_TABLET_SDK_CLASS_ID through the
 * plugin factory (common/plugin_abi.h); their function table is QoTabletFunctions. The program hands a tablet
 * object an event sink, through which the pad's pen data arrives, and may hand it the program's encryption
 * handler (QoEncryptionHandlerFunctions), through which a pad that encrypts its pen data agrees on a session key
 * and has its reports decrypted.
 *
 * Rules of the interface:
 * - Every function answers QO_TABLET_OK on success and another status on failure.
 * - Buffers are always owned by the caller; a callee only reads or fills them during the call.
 * - The plugin calls the sink only on the thread that created the tablet object.
 * - The sink and the handler are borrowed: each stays valid until it is replaced, removed (NULL) or the tablet
 *   object is released. The plugin never releases the handler. */
#ifndef QO_TABLET_SDK_ABI_H
#define QO_TABLET_SDK_ABI_H

#include "common/plugin_abi.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QO_TABLET_SDK_LIBRARY "qotabletsdk.dll"
#define QO_TABLET_SDK_CLASS_ID "{7F357A7B-BE4F-40EB-B191-683640E536F9}"

#define QO_TABLET_OK 0
#define QO_TABLET_FAILED 1
#define QO_TABLET_INVALID_ARGUMENT 2
#define QO_TABLET_BUFFER_TOO_SMALL 3

/* One pen sample as the pad reports it. */
struct QoPenData {
    uint16_t x;
    uint16_t y;
    uint16_t pressure;
    uint8_t penSwitch; /* the pen's switch state */
};

/* The six kinds of pen-data report. An encrypted report carries two samples; its option form carries one option
 * per sample. */
struct QoTabletEventSink {
    void* context;
    void (*OnPenData)(void* context, const struct QoPenData* data);
    void (*OnPenDataOption)(void* context, const struct QoPenData* data, uint16_t option);
    void (*OnPenDataEncrypted)(void* context, const struct QoPenData* first, const struct QoPenData* second);
    void (*OnPenDataEncryptedOption)(void* context, const struct QoPenData* first, uint16_t firstOption,
                                     const struct QoPenData* second, uint16_t secondOption);
    void (*OnPenDataTimeCountSequence)(void* context, const struct QoPenData* data, uint16_t timeCount);
    void (*OnPenDataTimeCountSequenceEncrypted)(void* context, const struct QoPenData* data, uint16_t timeCount);
};

struct QoTabletFunctions {
    struct QoPluginObjectFunctions base;
    /* *connected becomes non-zero when a pad is connected. */
    int (*IsConnected)(struct QoPluginObject* self, int* connected);
    /* Fills values with the first count values of the pad's capability record (maximum X, maximum Y, maximum
     * pressure, ...). */
    int (*GetCapabilities)(struct QoPluginObject* self, int32_t* values, int count);
    /* The plugin copies the structure; NULL removes the sink. */
    int (*SetEventSink)(struct QoPluginObject* self, const struct QoTabletEventSink* sink);
    /* An object whose table is QoEncryptionHandlerFunctions, or NULL. */
    int (*SetEncryptionHandler)(struct QoPluginObject* self, struct QoPluginObject* handler);
    /* The text of the last failure of this object, valid until the next call on it; never NULL. */
    const char* (*LastError)(struct QoPluginObject* self);
};

/* The program's encryption handler as the plugin calls it, the operations in the order of the pad's protocol.
 * Byte arrays that the handler answers are written into the caller's buffer of the given capacity, their length
 * into *length; a buffer too small answers QO_TABLET_BUFFER_TOO_SMALL with the length needed in *length. */
struct QoEncryptionHandlerFunctions {
    struct QoPluginObjectFunctions base; /* Release does nothing: the program owns the handler */
    int (*Reset)(struct QoPluginObject* self);
    int (*ClearKeys)(struct QoPluginObject* self);
    int (*SymmetricKeyType)(struct QoPluginObject* self, int* type);
    int (*AsymmetricPaddingType)(struct QoPluginObject* self, int* type);
    int (*AsymmetricKeyType)(struct QoPluginObject* self, int* type);
    /* The RSA public exponent, big-endian without leading zeros; the key pair is made on first use. */
    int (*PublicExponent)(struct QoPluginObject* self, uint8_t* buffer, int capacity, int* length);
    /* The RSA modulus, big-endian without leading zeros. */
    int (*PublicKey)(struct QoPluginObject* self, uint8_t* buffer, int capacity, int* length);
    /* The session key, RSA-OAEP encrypted under the public key. */
    int (*SessionKey)(struct QoPluginObject* self, const uint8_t* data, int length);
    /* Decrypts whole 16-byte blocks under the session key; the plain bytes are as long as the input. */
    int (*Decrypt)(struct QoPluginObject* self, const uint8_t* data, int length, uint8_t* buffer, int capacity,
                   int* plainLength);
};

#ifdef __cplusplus
}
#endif

#endif
