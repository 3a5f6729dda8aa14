#include "devices/cards/renewal_key_templates.h"

namespace qo {

namespace {

const TPurposeObjects kDs{"DS", "DS", "DS User Public key", "DS User Private key", "DS User Certificate", 2048};
const TPurposeObjects kCns{"CNS", "CNS0", "CNS User Public key", "CNS User Private key", "CNS User Certificate", 1024};

// A cell of the template table: absent (the token's default holds), a Boolean, or the purpose's modulus size.
enum TCell { cNone, cTrue, cFalse, cModulusBits, cExponent };

struct TTemplateRow {
    CK_ATTRIBUTE_TYPE Attribute;
    TCell DsPublic, DsPrivate, CnsPublic, CnsPrivate;
};

// The key-pair templates. The DS private key is private like the CNS one: a private key is never shown to a
// session that has not logged in. The DS key signs only: a non-repudiation key that may unwrap would decrypt
// what is enciphered to its certificate (C_UnwrapKey into an extractable secret key gives the bytes back), so
// it gets CKA_UNWRAP false, as CKA_DECRYPT.
constexpr TTemplateRow kTemplateRows[]{
    {CKA_TOKEN, cTrue, cTrue, cTrue, cTrue},
    {CKA_PRIVATE, cNone, cTrue, cNone, cTrue},
    {CKA_ENCRYPT, cTrue, cNone, cTrue, cNone},
    {CKA_VERIFY, cTrue, cNone, cTrue, cNone},
    {CKA_WRAP, cTrue, cNone, cTrue, cNone},
    {CKA_MODULUS_BITS, cModulusBits, cNone, cModulusBits, cNone},
    {CKA_PUBLIC_EXPONENT, cExponent, cNone, cExponent, cNone},
    {CKA_SENSITIVE, cNone, cTrue, cNone, cTrue},
    {CKA_DECRYPT, cNone, cFalse, cNone, cTrue},
    {CKA_SIGN, cNone, cTrue, cNone, cTrue},
    {CKA_UNWRAP, cNone, cFalse, cNone, cTrue},
    {CKA_EXTRACTABLE, cNone, cFalse, cNone, cFalse},
};

void SetCell(Pkcs11Template& target, CK_ATTRIBUTE_TYPE attribute, TCell cell, const TPurposeObjects& objects) {
    switch (cell) {
    case cNone:
        break;
    case cTrue:
    case cFalse:
        target.SetBool(attribute, cell == cTrue);
        break;
    case cModulusBits:
        target.SetUlong(attribute, objects.ModulusBits);
        break;
    case cExponent:
        target.SetBytes(attribute, std::string("\x01\x00\x01", 3)); // 65537
        break;
    }
}

} // namespace

const TPurposeObjects& PurposeObjects(TRenewPurpose purpose) {
    return purpose == rpDS ? kDs : kCns;
}

void KeyTemplates(TRenewPurpose purpose, Pkcs11Template& publicTemplate, Pkcs11Template& privateTemplate) {
    const TPurposeObjects& objects = PurposeObjects(purpose);
    publicTemplate.Clear();
    privateTemplate.Clear();
    for (const TTemplateRow& row : kTemplateRows) {
        SetCell(publicTemplate, row.Attribute, purpose == rpDS ? row.DsPublic : row.CnsPublic, objects);
        SetCell(privateTemplate, row.Attribute, purpose == rpDS ? row.DsPrivate : row.CnsPrivate, objects);
    }
    publicTemplate.SetBytes(CKA_ID, objects.Id).SetBytes(CKA_LABEL, objects.PublicKeyLabel);
    privateTemplate.SetBytes(CKA_ID, objects.Id).SetBytes(CKA_LABEL, objects.PrivateKeyLabel);
}

void DsKeyTemplates(Pkcs11Template& publicTemplate, Pkcs11Template& privateTemplate) {
    KeyTemplates(rpDS, publicTemplate, privateTemplate);
}

void CnsKeyTemplates(Pkcs11Template& publicTemplate, Pkcs11Template& privateTemplate) {
    KeyTemplates(rpCNS, publicTemplate, privateTemplate);
}

} // namespace qo
