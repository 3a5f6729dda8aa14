#pragma once

namespace qo {

// Loads OpenSSL's "legacy" provider (RC4 of tagged streams, old PKCS#12 files) and its "default" provider
// into the default library context. Loading one provider explicitly stops OpenSSL from loading the default
// one on its own, so both are loaded together. Safe to call from any thread and any number of times: the
// first successful call does the work. Raises QOException when a provider cannot be loaded; a later call
// tries again.
void LoadOpenSslProviders();

} // namespace qo
