#include "devices/cards/renewal_lock.h"

#include "common/hex_text.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "devices/cards/device_storage.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "platform/xdg_dirs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qo {

namespace {

constexpr char kRenewalRunningText[] =
    "Un altro rinnovo di questo dispositivo è in corso: attendere che termini, poi ripetere il rinnovo";
constexpr char kNoLockText[] = "Impossibile avviare il rinnovo: il dispositivo non può essere riservato al rinnovo";

// A folder of the user's own: created 0700 when missing; one that is a link, belongs to another user or lets
// others in is refused (under /tmp anyone could have made it first).
bool IsPrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 077) == 0;
}

[[noreturn]] void CannotLock(const std::string& why) {
    WriteLogLine("TRenewalLock : " + why);
    throw QOException(kNoLockText);
}

} // namespace

std::string TRenewalLock::RuntimeFolder() {
    const std::string runtime = platform::XdgRuntimeDir();
    const std::string folder = runtime.empty() ? "/tmp/qoca-" + std::to_string(::geteuid()) : runtime + "/qoca";
    return IsPrivateFolder(folder) ? folder + "/" : std::string();
}

TRenewalLock::TRenewalLock(TQOSession* device) {
    if (!device || !device->PKCS11) {
        throw QOException("Selezionare un dispositivo di firma");
    }
    const std::string folder = RuntimeFolder();
    if (folder.empty()) {
        CannotLock("the runtime folder cannot be made private to the user");
    }
    // The serial's bytes in hexadecimal: whatever the token reports, it names a file in that folder only.
    const std::string serial = device->PKCS11->TokenInfo().SerialNumber;
    const std::string path = folder + "renewal-" + BytesToHex(serial, "") + ".lock";
    file_ = platform::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file_.IsOpen()) {
        CannotLock(path + " cannot be opened: " + std::strerror(errno));
    }
    if (::flock(file_.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            WriteLogLine("TRenewalLock : another renewal of the token " + serial + " is running");
            throw QOException(kRenewalRunningText);
        }
        CannotLock(path + " cannot be locked: " + std::strerror(errno));
    }
}

} // namespace qo
