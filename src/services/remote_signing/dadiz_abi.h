/* The C interface of the DaDiz utility component, a plugin of the kind described in common/plugin_abi.h.
 * Its factory makes the class QO_DADIZ_CLASS_ID; the object's function table starts with
 * QoPluginObjectFunctions and adds the functions below, which answer 0 on success. After a failing status,
 * LastError tells the component's code and text. Buffers that the component fills are its own and go back
 * through FreeBuffer. */
#ifndef QO_DADIZ_ABI_H
#define QO_DADIZ_ABI_H

#include "common/plugin_abi.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QO_DADIZ_CLASS_ID "{7AD220F3-4629-486E-9764-69F1179B2F59}"

struct QoDaDizBuffer {
    uint8_t* data;
    size_t size;
};

struct QoDaDizFunctions {
    struct QoPluginObjectFunctions base;
    /* The configuration document (UTF-8 XML) that the next calls use. */
    int (*Configure)(struct QoPluginObject* self, const char* xmlUtf8);
    /* The user's certificate, DER or PEM. */
    int (*GetCertificate)(struct QoPluginObject* self, struct QoDaDizBuffer* certificate);
    /* Signs the DigestInfo given; the raw signature. */
    int (*SignData)(struct QoPluginObject* self, const uint8_t* data, size_t size, struct QoDaDizBuffer* signature);
    void (*FreeBuffer)(struct QoPluginObject* self, struct QoDaDizBuffer* buffer);
    /* The text of the last failure, valid until the next call on the object; *code gets its code. */
    const char* (*LastError)(struct QoPluginObject* self, int* code);
};

#ifdef __cplusplus
}
#endif

#endif
