#pragma once

#include <memory>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

// OpenSSL handles owned by unique_ptr with their free function.
namespace qo {

template <auto FreeFunction> struct OpenSslDeleter {
    template <typename T> void operator()(T* handle) const { FreeFunction(handle); }
};

// Memory that OpenSSL allocated for the caller (OPENSSL_free is a macro, so it gets a deleter of its own).
struct OpenSslMemoryDeleter {
    void operator()(void* memory) const { OPENSSL_free(memory); }
};

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO_free>>;
using EvpCipherPtr = std::unique_ptr<EVP_CIPHER, OpenSslDeleter<EVP_CIPHER_free>>;
using EvpCipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslDeleter<EVP_CIPHER_CTX_free>>;
template <typename T> using OpenSslMemoryPtr = std::unique_ptr<T, OpenSslMemoryDeleter>;

} // namespace qo
