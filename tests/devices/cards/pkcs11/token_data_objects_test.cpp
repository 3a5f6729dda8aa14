/*
 * Tests the helpers that create, find, read and destroy data objects on a PKCS#11 token. The
 * fixture sets up one SoftHSM token behind the shim and points the shim at a file in a temporary
 * folder, where it writes the attribute template of each object created. It then acquires the shim
 * module, opens a read-write session on the first slot with a token and logs in as the user. The
 * tests check look-up and reading through that session, and the recorded templates line by line.
 */
#include "devices/cards/pkcs11/token_data_objects.h"

#include "support/softhsm.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace qo {
namespace {

using test::P11Shim;
using test::SoftHsm;

constexpr char kUserPin[] = "12345678";

class TokenDataObjectsTest : public testing::Test {
protected:
    TokenDataObjectsTest() {
        softHsm_.InitToken("Primo", "87654321", kUserPin);
        // The shim writes one line to this file for each object it creates, and
        // `RecordedTemplates` reads the lines back.
        shim_.Set("record_templates", (records_.Path() / "templates").string());
        module_ = Pkcs11ModuleRegistry::Acquire(P11Shim::ModulePath());
        session_ = std::make_unique<Pkcs11Session>(module_, module_->SlotList(true).front(), true);
        session_->Login(CKU_USER, kUserPin);
    }

    // A certificate object: only data objects may answer a look-up.
    void AddCertificate(std::string label) {
        CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
        CK_CERTIFICATE_TYPE type = CKC_X_509;
        CK_BBOOL yes = CK_TRUE;
        std::string subject = "\x30\x00";
        std::string value = "\x30\x03\x02\x01\x01";
        CK_ATTRIBUTE attributes[]{MakeAttribute(CKA_CLASS, certificateClass),
                                  MakeAttribute(CKA_CERTIFICATE_TYPE, type),
                                  MakeAttribute(CKA_TOKEN, yes),
                                  MakeAttribute(CKA_LABEL, label),
                                  MakeAttribute(CKA_SUBJECT, subject),
                                  MakeAttribute(CKA_VALUE, value)};
        CK_OBJECT_HANDLE object;
        CheckRv(session_->Functions()->C_CreateObject(session_->Handle(), attributes, std::size(attributes), &object),
                "C_CreateObject");
    }

    // Returns the file's lines in order. If the file was never written, the loop does not run and
    // the list is empty.
    std::vector<std::string> RecordedTemplates() const {
        std::vector<std::string> lines;
        std::ifstream in(records_.Path() / "templates");
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    SoftHsm softHsm_;
    P11Shim shim_{SoftHsm::ModulePath()};
    test::TempDir records_;
    std::shared_ptr<Pkcs11Module> module_;
    std::unique_ptr<Pkcs11Session> session_;
};

// The look-up ignores letter case and returns the first data object created with a matching label.
// A certificate with the same label never answers, and a label prefix is no match. A value holding
// a NUL byte and 0xff reads back intact. Destroying the first match leaves the second, with its
// label in its own case.
TEST_F(TokenDataObjectsTest, LookUpsTakeTheFirstDataObjectWhateverTheCaseOfItsLabel) {
    AddCertificate("PDATA");
    CreateDataObject(*session_, "qoAuthToken", "", "first", true);
    CreateDataObject(*session_, "QOAUTHTOKEN", "", "second", true);
    CreateDataObject(*session_, "logo", "qoca", std::string("\0\x01\xff", 3), false);

    struct Case {
        const char* label;
        std::optional<std::string> value;
    } const cases[]{
        {"qoauthtoken", "first"}, {"QoAuthToken", "first"},    {"LOGO", std::string("\0\x01\xff", 3)},
        {"PDATA", std::nullopt},  {"qoAuthTok", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto found = FindDataObject(*session_, c.label);
        ASSERT_EQ(found.has_value(), c.value.has_value());
        if (found) {
            EXPECT_EQ(ReadDataObjectValue(*session_, found->Handle), *c.value);
        }
    }

    DestroyTokenObject(*session_, FindDataObject(*session_, "qoauthtoken")->Handle);
    const auto left = FindDataObject(*session_, "qoAuthToken");
    ASSERT_TRUE(left.has_value()) << "only the first match goes";
    EXPECT_EQ(left->Label, "QOAUTHTOKEN");
    EXPECT_EQ(ReadDataObjectValue(*session_, left->Handle), "second");
}

// Each recorded item is attribute:length. In "3:11", the label "qoAuthToken" has 11 bytes, and in
// "11:5" the value "token" has 5. `private=1` appears only for the object asked to be private. The
// application, "10:4" for "qoca", appears only when given, and an empty label is left out. The
// value is always carried, even when empty ("11:0").
TEST_F(TokenDataObjectsTest, TemplatesCarryLabelAndApplicationOnlyWhenGivenAndPrivateOnlyWhenAsked) {
    CreateDataObject(*session_, "qoAuthToken", "", "token", true);
    CreateDataObject(*session_, "PDATA", "qoca", "", false);
    CreateDataObject(*session_, "", "", "xy", false);
    // CKA_CLASS 0, CKA_TOKEN 1, CKA_LABEL 3, CKA_APPLICATION 10, CKA_VALUE 11.
    EXPECT_EQ(RecordedTemplates(),
              (std::vector<std::string>{"0:8 1:1 private=1 3:11 11:5", "0:8 1:1 3:5 10:4 11:0", "0:8 1:1 11:2"}));
    // An empty value reads back as an empty string.
    EXPECT_EQ(ReadDataObjectValue(*session_, FindDataObject(*session_, "pdata")->Handle), "");
}

// A read-only session makes creation fail, and the error keeps the token's code and the function
// name.
TEST_F(TokenDataObjectsTest, AReadOnlySessionRefusesTheObjectWithThePkcs11Error) {
    Pkcs11Session readOnly(module_, session_->Slot(), false);
    try {
        CreateDataObject(readOnly, "qoAuthToken", "", "token", true);
        FAIL() << "created";
    } catch (const Pkcs11Error& error) {
        EXPECT_EQ(error.Rv(), CKR_SESSION_READ_ONLY);
        EXPECT_EQ(error.Function(), "C_CreateObject");
    }
}

} // namespace
} // namespace qo
