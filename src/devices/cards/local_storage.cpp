/*
 * Describes key-store files that serve as signing devices and opens them. A TQOLocalStorage
 * couples a location with a store type, and the type table supplies its folder and the source of
 * its password. Open resolves the file name and the starting password, asks the user when needed,
 * and loads the file. It asks again after a wrong password, then adds the certificate to the
 * target store and remembers the password that worked. TQOLocalStorages lists the files of every
 * type that has a folder, when it is built and on each Refresh, and finds a store by display name.
 */
#include "devices/cards/local_storage.h"

#include "common/byte_array.h"
#include "common/certificate_helpers.h"
#include "common/file_helpers.h"
#include "common/installation_values.h"
#include "common/path_helpers.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "common/start_up_values.h"
#include "common/text_utils.h"
#include "core/messages/message_layer.h"
#include "devices/cards/certificate_store.h"
#include "devices/cards/device_prompts.h"

#include <stdexcept>

namespace qo {

namespace {

constexpr std::uint8_t kNamedFileType = 2;
// Wrong passwords that are asked for again after the first one.
constexpr int kPasswordQuestions = 3;
constexpr int kMissingPrivateKeyMessage = 25;
constexpr char kStoreFileExtension[] = ".qoki";

// at() throws std::out_of_range for a type of 3 or more.
const TLocalStorageInfo& InfoOf(std::uint8_t storageType) {
    return kLocalStorageInfo.at(storageType);
}

// A DER certificate carries no private key, so a named file in that form is opened without a password.
bool IsDerCertificateFile(const std::string& fileName) {
    try {
        const TBytes data = FileToBytes(fileName);
        const unsigned char* cursor = data.data();
        X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(data.size())));
        // Only a file that is wholly one DER certificate counts; trailing bytes give false.
        return certificate && cursor == data.data() + data.size();
    } catch (const std::exception&) {
        return false; // the load that follows reports the file
    }
}

// A file that cannot be read or deciphered fails like a file that holds no certificate.
int LoadStoreFile(TX509Certificate& certificate, const std::string& fileName, const std::string& password) {
    try {
        return LoadCertificateFromFile(certificate, fileName, password);
    } catch (const std::exception& error) {
        WriteLogLine("Local key store " + fileName + " cannot be read: " + error.what());
        certificate.Clear();
        return clInvalidData;
    }
}

} // namespace

std::string GetLocalStorageTypeFolder(const TLocalStorageInfo& info) {
    // Type 1, for example, gives MachineDataFolder() + "Velmont/".
    return MachineDataFolder() + std::string(info.Folder) + "/";
}

TQOLocalStorage::TQOLocalStorage(std::string location, std::uint8_t storageType)
    : location_(std::move(location)), storageType_(storageType) {
    InfoOf(storageType_); // an unknown type fails here rather than at its first use
}

TQOLocalStorage::~TQOLocalStorage() {
    WipeString(lastPassword_);
}

// An installation type passes on what ReadInstallationValue answers, which may be nothing.
std::optional<std::string> TQOLocalStorage::GetPassword() const {
    switch (InfoOf(storageType_).Password) {
    case TLocalStoragePassword::Installation:
        return ReadInstallationValue(kInstallationKeyStorePassword);
    case TLocalStoragePassword::Request:
        return std::string(kRequestPassword);
    case TLocalStoragePassword::None:
        break;
    }
    return std::string();
}

std::string TQOLocalStorage::GetFolder() const {
    if (storageType_ == kNamedFileType) {
        // For "/data/a.p12" this gives "/data/" and "a.p12"; a path without '/' gives an empty
        // folder, because npos + 1 is 0.
        return location_.substr(0, location_.rfind('/') + 1);
    }
    return GetLocalStorageTypeFolder(InfoOf(storageType_));
}

std::string TQOLocalStorage::GetFileName() const {
    if (storageType_ == kNamedFileType) {
        return location_.substr(location_.rfind('/') + 1);
    }
    return location_;
}

std::string TQOLocalStorage::GetDisplayName() const {
    // For example, "sign.qoki" gives "sign".
    return ChangeFileExt(GetFileName(), "");
}

void TQOLocalStorage::SetLastPassword(const std::string& password) {
    WipeString(lastPassword_);
    lastPassword_ = password;
}

bool TQOLocalStorage::Open(TQoMemorySession& session, TQOCertificateStore& target, bool ask) {
    const std::string fileName = GetFolder() + GetFileName();
    std::optional<std::string> configured = GetPassword();
    // The text is moved out, and the optional's leftover is then wiped as well.
    std::string password = configured ? std::move(*configured) : std::string();
    const TStringWiper wipePassword(password);
    if (configured) {
        WipeString(*configured);
    }

    bool retry = false;
    bool asked = false;
    bool goOn = true;
    if (!configured) {
        // Never a built-in password: without the installation's, only the user or the host can open it.
        if (!ask) {
            WriteLogLine("Local key store " + fileName + " not opened: no key-store password is configured");
            return false;
        }
        goOn = RequestCertPassword(session, password, retry);
        asked = true;
    } else if (ask && password == kRequestPassword && !IsDerCertificateFile(fileName)) {
        goOn = RequestCertPassword(session, password, retry);
        asked = true;
    }

    TX509Certificate certificate;
    bool result = false;
    int failures = 0;
    // Only a wrong password with ask repeats. The fourth wrong password in a row ends the loop,
    // because failures then exceeds 3. When the first password was the installation's, that means
    // three questions after the first try.
    while (goOn) {
        const int code = LoadStoreFile(certificate, fileName, password);
        result = code == clOk;
        if (!ask || code != clInvalidPassword) {
            break;
        }
        // A question counts as a retry only when the password that failed came from the user.
        retry = asked;
        if (++failures > kPasswordQuestions) {
            break;
        }
        if (!asked) {
            // The installation's password was tried: the host and the dialog never see it.
            WipeString(password);
        }
        goOn = RequestCertPassword(session, password, retry);
        asked = true;
    }
    // A cancelled question ends the open silently, with no message.
    if (!goOn) {
        return false;
    }
    if (storageType_ != kNamedFileType && ask && !certificate.PrivateKeyExists()) {
        ShowErrorByCode(&session, kMissingPrivateKeyMessage, "");
        result = false;
    }
    if (result) {
        target.Add(certificate, ask);
        // Only a password that opened the file is kept.
        SetLastPassword(password);
    }
    return result;
}

TQOLocalStorages::TQOLocalStorages() {
    Refresh();
}

void TQOLocalStorages::Refresh() {
    items_.clear();
    for (std::uint8_t type = 0; type < kLocalStorageInfo.size(); ++type) {
        // Types with no folder, 0 and 2, are never listed from disk.
        if (kLocalStorageInfo[type].Folder.empty()) {
            continue;
        }
        std::vector<std::string> files;
        ListFiles(GetLocalStorageTypeFolder(kLocalStorageInfo[type]) + "*" + kStoreFileExtension, &files, false, true);
        for (std::string& file : files) {
            items_.push_back(std::make_unique<TQOLocalStorage>(std::move(file), type));
        }
    }
}

TQOLocalStorage& TQOLocalStorages::GetItem(int index) const {
    if (index < 0 || index >= Count()) {
        // Out-of-range indexes raise rather than answer a store.
        throw QOException("Local key store index out of range: " + std::to_string(index));
    }
    return *items_[static_cast<std::size_t>(index)];
}

TQOLocalStorage* TQOLocalStorages::FindByName(std::string_view name) const {
    for (const auto& item : items_) {
        // The first match in list order wins when two types hold files of the same name.
        if (SameText(item->GetDisplayName(), name)) {
            return item.get();
        }
    }
    return nullptr;
}

} // namespace qo
