/*
 * Decides which PKCS#11 library name a card uses. The expert setting wins over the card's library
 * from the smart-card table. A bare name that is not found beside the executable becomes its path
 * in the program folder when it is found there. The session's request event sees the result last
 * and may change it before it is logged and returned.
 */
#include "devices/cards/pkcs11/pkcs11_library_choice.h"

#include "common/program_log.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/cards/smart_card.h"
#include "platform/module_search.h"
#include "platform/program_file.h"

#include <filesystem>

namespace qo {

namespace fs = std::filesystem;

namespace {

// The file of a module name in a folder, trying the names the module search tries.
std::string ModuleFileIn(const fs::path& folder, const std::string& name) {
    // Tries each file name the module search would try for this name, in its order, and returns
    // the first regular file; a filesystem error counts as not found.
    for (const std::string& candidate : platform::ModuleFileCandidates(name)) {
        std::error_code error;
        if (fs::is_regular_file(folder / candidate, error)) {
            return (folder / candidate).string();
        }
    }
    return {};
}

} // namespace

std::string ChoosePKCS11Library(TQoMemorySession& session, const TSmartCard& card, TQOStorage* storage) {
    std::string name = session.GetSettingOptions().GetEXPERT_DLL_PKCS11();
    // An empty setting falls back to the library the smart-card table gives for the card.
    if (name.empty()) {
        name = GetSmartCardLibrary(card);
    }
    // A name with a slash is a path and is kept as given; only bare names are looked up in the two
    // folders.
    if (!name.empty() && name.find('/') == std::string::npos) {
        const fs::path executableFolder = fs::path(platform::RunningExecutablePath()).parent_path();
        // Found beside the executable, the name stays bare; the program folder is searched only
        // otherwise.
        if (ModuleFileIn(executableFolder, name).empty()) {
            const std::string inProgramFolder = ModuleFileIn(fs::path(platform::ProgramFilePath()).parent_path(), name);
            if (!inProgramFolder.empty()) {
                name = inProgramFolder;
            }
        }
    }
    if (const TPKCS11LibraryRequestEvent request = session.GetOnPKCS11LibraryRequest()) {
        request(storage, card.ATR, name);
    }
    WriteLogLine("LDllName=" + name);
    return name;
}

} // namespace qo
