/* The C interface between the program and its plugins (the tablet SDK, the DaDiz utility component).
 * A plugin is a shared library that exports one function under the name QO_PLUGIN_FACTORY_SYMBOL. Every object
 * it hands out starts with a pointer to its function table, and every function table starts with Release, so
 * the program can free any object without knowing its class; an interface adds its own functions after the
 * QoPluginObjectFunctions it embeds first. */
#ifndef QO_PLUGIN_ABI_H
#define QO_PLUGIN_ABI_H

#ifdef __cplusplus
extern "C" {
#endif

struct QoPluginObject;

struct QoPluginObjectFunctions {
    void (*Release)(struct QoPluginObject* self);
};

struct QoPluginObject {
    const struct QoPluginObjectFunctions* functions;
};

/* Creates a new object of the class named by classId (a GUID text such as
 * "{E08D6F93-0AD5-4049-9C18-3604D5794836}"). Answers 0 with *object set, or another value with *object
 * untouched. */
typedef int (*QoPluginFactory)(const char* classId, struct QoPluginObject** object);

#define QO_PLUGIN_FACTORY_SYMBOL "QoPluginCreateObject"

#ifdef __cplusplus
}
#endif

#endif
