#pragma once

// What a renewal writes on the token for each purpose: the ids and labels of its objects and the templates of
// the key pair the token generates.

#include "devices/cards/pkcs11/pkcs11_template.h"

#include <string>

namespace qo {

enum TRenewPurpose { rpDS, rpCNS };

struct TPurposeObjects {
    const char* Name; // "DS", "CNS"
    std::string Id;   // CKA_ID of the key pair and the certificate
    std::string PublicKeyLabel;
    std::string PrivateKeyLabel;
    std::string CertificateLabel;
    CK_ULONG ModulusBits;
};

const TPurposeObjects& PurposeObjects(TRenewPurpose purpose);

// Fill the public-key and private-key templates of the purpose's key pair; each template is cleared first.
void DsKeyTemplates(Pkcs11Template& publicTemplate, Pkcs11Template& privateTemplate);
void CnsKeyTemplates(Pkcs11Template& publicTemplate, Pkcs11Template& privateTemplate);
void KeyTemplates(TRenewPurpose purpose, Pkcs11Template& publicTemplate, Pkcs11Template& privateTemplate);

} // namespace qo
