#pragma once

// The user's certificate store on Linux: an NSS database read through NSS's software token as one more
// PKCS#11 module. The current user's database is ~/.pki/nssdb, the machine's /etc/pki/nssdb.

#include <string>

namespace qo {

class TQoMemorySession;
class TQOTokenCertificateStore;

// The database folder of the current user, or of the machine.
std::string UserCertificateDatabaseFolder(bool localMachine);
// Test seam: replaces the machine's database folder; an empty text restores the default.
void SetMachineCertificateDatabaseFolderForTesting(const std::string& folder);

// Opens the database into the store: its certificates that have a private key. A database folder that does
// not exist leaves the store closed and empty (logged): nothing is created. With login, a database that has
// a password asks for it (RequestCertPassword, three tries); without it, its private keys stay hidden.
// False when the password was not given or was wrong three times. NSS serves one database per process: asking
// for the other one while one is in use raises QOException.
bool OpenUserCertificateStore(TQoMemorySession& session, TQOTokenCertificateStore& store, bool localMachine,
                              bool readOnly, bool login);

} // namespace qo
