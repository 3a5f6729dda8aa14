#pragma once

// The certificate list of an opened device: a key-store file, a remote signing service or, behind the same
// interface, a token or the user's store. Signing flows pick an entry and borrow it; they never copy it.

#include "common/x509_certificate.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace qo {

class TQOCertificateStore {
public:
    virtual ~TQOCertificateStore() = default;

    virtual std::size_t Count() const = 0;
    // The entry at index (0 <= index < Count()); it keeps its address until the store is cleared or goes.
    virtual const TX509Certificate& Certificate(std::size_t index) const = 0;
    // Whether the device holds the private key that belongs to the entry.
    virtual bool PrivateKeyExists(std::size_t index) const = 0;
    // Whether the entry's private key belongs to its public key; false when there is no private key.
    virtual bool TestKeyPair(std::size_t index) const = 0;
    // Appends the certificate, with its private key only when withPrivateKey is true.
    virtual void Add(const TX509Certificate& certificate, bool withPrivateKey) = 0;
    virtual void Clear() = 0;

    // The index of the first entry holding the same certificate, compared by its encoded form.
    std::optional<std::size_t> IndexOf(const TX509Certificate& certificate) const;
};

// Certificates and their private keys held in memory.
class TQOMemoryCertificateStore : public TQOCertificateStore {
public:
    std::size_t Count() const override { return entries_.size(); }
    const TX509Certificate& Certificate(std::size_t index) const override;
    bool PrivateKeyExists(std::size_t index) const override;
    bool TestKeyPair(std::size_t index) const override;
    void Add(const TX509Certificate& certificate, bool withPrivateKey) override;
    void Clear() override { entries_.clear(); }

private:
    // Each entry on the heap, so that a borrowed entry survives later additions.
    std::vector<std::unique_ptr<TX509Certificate>> entries_;
};

} // namespace qo
