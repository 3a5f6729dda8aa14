/*
 * Checks the key templates used when keys are renewed for the DS and CNS purposes, and the
 * certificate label that goes with each purpose. Describe turns a template into text in the order
 * its attributes are stored, so one string comparison checks both the values and their order. The
 * same pair of templates is filled first by DsKeyTemplates and then by CnsKeyTemplates. This shows
 * that each call replaces whatever the templates already held.
 */
#include "devices/cards/renewal_key_templates.h"

#include "common/hex_text.h"

#include <gtest/gtest.h>

#include <map>

namespace qo {
namespace {

// A template as "NAME=value" items in attribute order: Booleans 0/1, sizes in decimal, the exponent in hex.
std::string Describe(Pkcs11Template& target) {
    // names.at throws for any attribute type that is not listed here, so an unexpected attribute
    // in a template makes the test fail.
    static const std::map<CK_ATTRIBUTE_TYPE, const char*> names{
        {CKA_TOKEN, "TOKEN"},
        {CKA_PRIVATE, "PRIVATE"},
        {CKA_LABEL, "LABEL"},
        {CKA_ID, "ID"},
        {CKA_SENSITIVE, "SENSITIVE"},
        {CKA_ENCRYPT, "ENCRYPT"},
        {CKA_DECRYPT, "DECRYPT"},
        {CKA_WRAP, "WRAP"},
        {CKA_UNWRAP, "UNWRAP"},
        {CKA_SIGN, "SIGN"},
        {CKA_VERIFY, "VERIFY"},
        {CKA_MODULUS_BITS, "MODULUS_BITS"},
        {CKA_EXTRACTABLE, "EXTRACTABLE"},
        {CKA_PUBLIC_EXPONENT, "PUBLIC_EXPONENT"},
    };
    std::string text;
    for (const CK_ATTRIBUTE& attribute : target.Attributes()) {
        // The raw bytes are copied for every attribute, but only the label, id and exponent are
        // printed from them.
        const std::string bytes(static_cast<const char*>(attribute.pValue), attribute.ulValueLen);
        std::string value;
        if (attribute.type == CKA_LABEL || attribute.type == CKA_ID) {
            value = bytes;
        } else if (attribute.type == CKA_MODULUS_BITS) {
            value = std::to_string(*static_cast<const CK_ULONG*>(attribute.pValue));
        } else if (attribute.type == CKA_PUBLIC_EXPONENT) {
            value = BytesToHex(bytes, "");
        } else {
            // Every other attribute is read as a CK_BBOOL and printed as 0 or 1.
            value = std::to_string(static_cast<int>(*static_cast<const CK_BBOOL*>(attribute.pValue)));
        }
        // Items are separated by a single space, with none before the first.
        text += (text.empty() ? "" : " ") + std::string(names.at(attribute.type)) + "=" + value;
    }
    return text;
}

TEST(RenewalKeyTemplatesTest, EachPurposeGetsItsTemplatesBothPrivateKeysPrivateAndTheSignatureKeySignsOnly) {
    Pkcs11Template publicTemplate;
    Pkcs11Template privateTemplate;
    // CKA_DERIVE is not in names, so a leftover entry would make Describe throw as well as change
    // the expected text.
    publicTemplate.SetBool(CKA_DERIVE, true); // cleared first
    DsKeyTemplates(publicTemplate, privateTemplate);
    EXPECT_EQ(Describe(publicTemplate), "TOKEN=1 ENCRYPT=1 VERIFY=1 WRAP=1 MODULUS_BITS=2048 PUBLIC_EXPONENT=010001 "
                                        "ID=DS LABEL=DS User Public key");
    EXPECT_EQ(Describe(privateTemplate), "TOKEN=1 PRIVATE=1 SENSITIVE=1 DECRYPT=0 SIGN=1 UNWRAP=0 EXTRACTABLE=0 "
                                         "ID=DS LABEL=DS User Private key");
    // The CNS pair reuses the DS templates. Its private key may also decrypt and unwrap, and its
    // public key is 1024 bits instead of 2048.
    CnsKeyTemplates(publicTemplate, privateTemplate);
    EXPECT_EQ(Describe(publicTemplate), "TOKEN=1 ENCRYPT=1 VERIFY=1 WRAP=1 MODULUS_BITS=1024 PUBLIC_EXPONENT=010001 "
                                        "ID=CNS0 LABEL=CNS User Public key");
    EXPECT_EQ(Describe(privateTemplate), "TOKEN=1 PRIVATE=1 SENSITIVE=1 DECRYPT=1 SIGN=1 UNWRAP=1 EXTRACTABLE=0 "
                                         "ID=CNS0 LABEL=CNS User Private key");
    EXPECT_EQ(PurposeObjects(rpDS).CertificateLabel, "DS User Certificate");
    EXPECT_EQ(PurposeObjects(rpCNS).CertificateLabel, "CNS User Certificate");
}

} // namespace
} // namespace qo
