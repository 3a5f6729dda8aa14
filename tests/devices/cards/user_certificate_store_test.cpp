/*
 * Tests the user certificate store (the scWinStorage kind), which reads NSS databases through a
 * PKCS#11 session. The fixture redirects the machine database folder to a temporary folder and
 * sets it back to an empty string on exit. The user database is taken from HOME/.pki/nssdb.
 * NssDatabase helpers create the databases and their contents before the storage is opened. The
 * tests check which certificates are listed, machine-wide access, a missing database, read-only
 * mode, and a database password asked through the session callback.
 */
#include "devices/cards/user_certificate_store.h"

#include "core/session/params.h"
#include "devices/cards/certificate_store.h"
#include "devices/cards/device_storage.h"
#include "devices/cards/pkcs11/token_certificate_store.h"
#include "support/nss_database.h"
#include "support/session_environment.h"
#include "support/temp_environment.h"
#include "support/test_pki.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qo {
namespace {

using test::NssDatabase;
using test::SessionEnvironment;

// The user's store over NSS databases in the test's HOME and in a temp machine folder. NSS serves one database
// per process, and every test case runs in a process of its own.
class UserCertificateStoreTest : public testing::Test {
protected:
    UserCertificateStoreTest() {
        options_.commonName = "Titolare";
        SetMachineCertificateDatabaseFolderForTesting(machine_.Path().string() + "/nssdb");
    }
    ~UserCertificateStoreTest() override { SetMachineCertificateDatabaseFolderForTesting(""); }

    // Opens the storage and then a session on it, logging in unless told not to; callers treat a
    // null result as failure.
    std::unique_ptr<TQOSession> Open(TQOStorage& storage, bool login = true) {
        storage.Open();
        return storage.OpenSession(login);
    }

    SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    test::TempDir machine_;
    test::TestPki pki_;
    test::TestCertificateOptions options_;
    std::string userFolder_ = std::string(std::getenv("HOME")) + "/.pki/nssdb";
};

TEST_F(UserCertificateStoreTest, ListsThePersonalCertificatesButNotTheTrustedOnes) {
    const NssDatabase database(userFolder_);
    database.ImportIdentity(pki_.Issue(options_), "personale");
    // A trusted CA certificate is added next to the personal identity, but only the personal one
    // should be listed.
    database.ImportTrustedCertificate(pki_.Ca(), "ca");

    TQOStorage storage(TSmartCard::CreateFromType(scWinStorage), session_);
    const std::unique_ptr<TQOSession> opened = Open(storage);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->IsWinStorage());
    EXPECT_TRUE(opened->IsSoftwareStore());
    EXPECT_FALSE(opened->IsPKCS11());
    EXPECT_EQ(storage.GetDllName(), "");
    // Opening the store must not show any PIN dialog.
    EXPECT_TRUE(environment_.Ui().PinDialogs.empty());
    TQOCertificateStore& store = storage.GetCertStorage();
    ASSERT_EQ(store.Count(), 1u);
    // Issue is called again here, and only the subject names are compared, so a certificate issued
    // with the same options serves for the match.
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(store.Certificate(0).Handle()),
                            X509_get_subject_name(pki_.Issue(options_).certificate.get())),
              0);
    EXPECT_TRUE(store.PrivateKeyExists(0));
    EXPECT_TRUE(store.TestKeyPair(0));
}

TEST_F(UserCertificateStoreTest, LocalMachineInAnyCaseReadsTheMachineDatabase) {
    const NssDatabase machineDatabase(machine_.Path().string() + "/nssdb");
    machineDatabase.ImportIdentity(pki_.Issue(options_), "macchina");
    // With this access type the machine database is read, whatever the user folder holds.
    session_.ParamsEx().SetValue("WinCertStorageAccessType", "localmachine");

    TQOStorage storage(TSmartCard::CreateFromType(scWinStorage), session_);
    ASSERT_NE(Open(storage), nullptr);
    EXPECT_EQ(storage.GetCertStorage().Count(), 1u);
    // Reading the machine database must not create the user's database folder.
    EXPECT_FALSE(std::filesystem::exists(userFolder_)) << "nothing is made in the user's home";
}

TEST_F(UserCertificateStoreTest, AMissingDatabaseIsAnEmptyStore) {
    TQOStorage storage(TSmartCard::CreateFromType(scWinStorage), session_);
    ASSERT_NE(Open(storage), nullptr);
    EXPECT_EQ(storage.GetCertStorage().Count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(userFolder_));
    // A missing database is logged with its folder and gives an empty store, not a failure.
    EXPECT_NE(environment_.ProgramLog().find("no database in " + userFolder_), std::string::npos);
}

TEST_F(UserCertificateStoreTest, AReadOnlyDatabaseRefusesWrites) {
    const NssDatabase database(userFolder_);
    database.ImportIdentity(pki_.Issue(options_), "personale");
    session_.ParamsEx().SetValue("WinCertStorageAccessReadOnly", "1");

    TQOStorage storage(TSmartCard::CreateFromType(scWinStorage), session_);
    ASSERT_NE(Open(storage), nullptr);
    Pkcs11Session& database_session = storage.TokenStore()->SessionOf(0);
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    CK_ATTRIBUTE object[] = {MakeAttribute(CKA_CLASS, dataClass), MakeAttribute(CKA_TOKEN, yes)};
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    // The object is created directly through the module's function list; either read-only code
    // counts as a refusal.
    const CK_RV rv = database_session.Functions()->C_CreateObject(database_session.Handle(), object, 2, &created);
    EXPECT_TRUE(rv == CKR_SESSION_READ_ONLY || rv == CKR_TOKEN_WRITE_PROTECTED) << std::hex << rv;
}

TEST_F(UserCertificateStoreTest, ADatabasePasswordIsAskedThroughTheHost) {
    const NssDatabase database(userFolder_, "parola");
    database.ImportIdentity(pki_.Issue(options_), "personale");
    int asked = 0;
    // The first request (retry false) answers with a wrong password and the second (retry true)
    // with the right one. handled tells the store that the host gave an answer.
    session_.OnPasswordRequest = [&](TQoMemorySession&, std::string& value, bool retry, bool&, bool& handled) {
        value = retry ? "parola" : "sbagliata";
        handled = true;
        ++asked;
    };

    TQOStorage storage(TSmartCard::CreateFromType(scWinStorage), session_);
    ASSERT_NE(Open(storage), nullptr);
    // Two requests show that the wrong password was rejected and the store asked again.
    EXPECT_EQ(asked, 2) << "a wrong password is asked again";
    EXPECT_EQ(storage.GetCertStorage().Count(), 1u);
    // The password text must never appear in the program log.
    EXPECT_EQ(environment_.ProgramLog().find("parola"), std::string::npos);
}

} // namespace
} // namespace qo
