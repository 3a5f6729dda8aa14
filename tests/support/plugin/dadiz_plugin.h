#pragma once

// The test DaDiz component: a plugin of the DaDiz class whose certificate, key and failures the test sets
// through the exports below (found with dlsym on the loaded library).

#include <cstddef>

// The file name the tests give as "LibName"; the build writes the library as libqotestdadiz.so.
inline constexpr const char* kTestDaDizFileName = "qotestdadiz.dll";

extern "C" {
// The certificate bytes GetCertificate answers (DER or PEM, as given) and the PEM private key SignData uses.
typedef void (*TestDaDizSetIdentity)(const char* certificate, std::size_t certificateSize, const char* keyPem);
// While code is not 0 every call fails with that code and text.
typedef void (*TestDaDizFailWith)(int code, const char* text);
// While size is not 0, SignData answers these bytes instead of a signature.
typedef void (*TestDaDizAnswerSignature)(const char* bytes, std::size_t size);
// The last configuration document the component received ("" when none).
typedef const char* (*TestDaDizLastConfiguration)();
}

inline constexpr const char* kTestDaDizSetIdentitySymbol = "QoTestDaDizSetIdentity";
inline constexpr const char* kTestDaDizFailWithSymbol = "QoTestDaDizFailWith";
inline constexpr const char* kTestDaDizAnswerSignatureSymbol = "QoTestDaDizAnswerSignature";
inline constexpr const char* kTestDaDizLastConfigurationSymbol = "QoTestDaDizLastConfiguration";
