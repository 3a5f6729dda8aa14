/*
 * Implements the DaDiz plugin ABI as a test component whose behaviour the test scripts.
 * QoPluginCreateObject hands out components whose function table points at the callbacks here. The
 * QoTest exports set a certificate, a PEM key, a failure and a canned signature, and read back the
 * last configuration. That state is global, so every component shares it until it is changed. Each
 * callback first checks the scripted failure and records it on its own component. Answers are
 * copied into malloc'd buffers that FreeBuffer releases.
 */
#include "support/plugin/dadiz_plugin.h"

#include "services/remote_signing/dadiz_abi.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

namespace {

// The caller only ever sees the address of base; Self maps that address back to the component.
struct Component {
    QoPluginObject base;
    std::string error;
    int errorCode = 0;
};

// A std::list keeps element addresses fixed while other components are added or removed, so
// pointers already handed out stay valid.
std::list<Component> components;
std::string certificate;
std::string keyPem;
std::string lastConfiguration;
std::string scriptedSignature;
int failCode = 0;
std::string failText;

// Linear search by address; a pointer that matches no live component aborts the process.
Component& Self(QoPluginObject* self) {
    for (Component& component : components) {
        if (&component.base == self) {
            return component;
        }
    }
    std::abort();
}

// Always returns 1, so callers can return its result directly as their failure status.
int Fail(QoPluginObject* self, int code, const std::string& text) {
    Self(self).errorCode = code;
    Self(self).error = text;
    return 1;
}

// A failCode of 0 means no scripted failure; any other value makes the call fail with that code
// and text.
bool ScriptedFailure(QoPluginObject* self) {
    if (failCode == 0) {
        return false;
    }
    Fail(self, failCode, failText);
    return true;
}

// The caller must release the buffer with FreeBuffer, which pairs this malloc with free; 0 is the
// success status.
int Answer(const std::string& bytes, QoDaDizBuffer* buffer) {
    buffer->data = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    std::memcpy(buffer->data, bytes.data(), bytes.size());
    buffer->size = bytes.size();
    return 0;
}

// Erases the component, so the object pointer and any LastError text from it are invalid
// afterwards.
void Release(QoPluginObject* self) {
    components.remove_if([self](const Component& component) { return &component.base == self; });
}

int Configure(QoPluginObject* self, const char* xml) {
    if (ScriptedFailure(self)) {
        return 1;
    }
    lastConfiguration = xml;
    return 0;
}

int GetCertificate(QoPluginObject* self, QoDaDizBuffer* buffer) {
    if (ScriptedFailure(self)) {
        return 1;
    }
    return Answer(certificate, buffer);
}

// Raw RSA PKCS#1 v1.5 over the DigestInfo as received: no hash is added here.
int SignData(QoPluginObject* self, const uint8_t* data, size_t size, QoDaDizBuffer* buffer) {
    if (ScriptedFailure(self)) {
        return 1;
    }
    // A non-empty scripted signature replaces real signing; the key is then never parsed.
    if (!scriptedSignature.empty()) {
        return Answer(scriptedSignature, buffer);
    }
    // The key is parsed again on each call, so a new identity set by the test takes effect at
    // once.
    BIO* bio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_PKEY_CTX* context = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    std::string signature;
    size_t length = 0;
    // Chained so the first failing step stops the rest: the first sign call only sizes the output,
    // the comma expression resizes the string, and the second call writes the signature.
    const bool signedData =
        context && EVP_PKEY_sign_init(context) == 1 && EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_sign(context, nullptr, &length, data, size) == 1 && (signature.resize(length), true) &&
        EVP_PKEY_sign(context, reinterpret_cast<unsigned char*>(signature.data()), &length, data, size) == 1;
    // Both free functions accept null, so this cleanup holds on every path, including a key that
    // did not parse.
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
    if (!signedData) {
        return Fail(self, 77, "the test component cannot sign");
    }
    // Trims to the length the second sign call reported.
    signature.resize(length);
    return Answer(signature, buffer);
}

// Nulling the pointer makes a repeated FreeBuffer on the same buffer free null, which does
// nothing.
void FreeBuffer(QoPluginObject*, QoDaDizBuffer* buffer) {
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->size = 0;
}

// The returned text lives inside the component and stays valid until its next failure or its
// release.
const char* LastError(QoPluginObject* self, int* code) {
    *code = Self(self).errorCode;
    return Self(self).error.c_str();
}

// Entries follow the field order of QoDaDizFunctions, with Release inside the base table.
const QoDaDizFunctions kFunctions = {{Release}, Configure, GetCertificate, SignData, FreeBuffer, LastError};

} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int QoPluginCreateObject(const char* classId, QoPluginObject** object) {
    // Null arguments and any other class ID give 1 and create nothing.
    if (!classId || !object || std::strcmp(classId, QO_DADIZ_CLASS_ID) != 0) {
        return 1;
    }
    Component& component = components.emplace_back();
    component.base.functions = &kFunctions.base;
    *object = &component.base;
    return 0;
}

EXPORT void QoTestDaDizSetIdentity(const char* bytes, std::size_t size, const char* key) {
    // Copied with an explicit size so a DER certificate containing zero bytes stays whole.
    certificate.assign(bytes, size);
    keyPem = key;
}

EXPORT void QoTestDaDizFailWith(int code, const char* text) {
    failCode = code;
    failText = text ? text : "";
}

EXPORT void QoTestDaDizAnswerSignature(const char* bytes, std::size_t size) {
    // A null pointer clears the canned signature, turning real signing back on.
    scriptedSignature.assign(bytes ? bytes : "", bytes ? size : 0);
}

EXPORT const char* QoTestDaDizLastConfiguration() {
    // Points into the global string, so it stays valid only until the next successful Configure.
    return lastConfiguration.c_str();
}
