/*
 * Implements the settings object of one session. The constructor asks the registered link makers
 * for its service registry and local key stores, then fixes its store: the shared product registry
 * key, the ini file, or a per-program subkey named by the program and the MD5 of its executable
 * path. Every typed read goes through ReadChain: session parameter, then store, then the
 * machine-wide product key. Every write goes through WriteToStore, which holds the log lock,
 * restricts a secret key's file to its owner, writes and then fires OnChange. The static helpers
 * read and write given registry roots and paths directly, with no parameters and no fallback.
 */
#include "core/settings/setting_options.h"

#include "common/digest.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/start_up_values.h"
#include "core/settings/setting_links.h"
#include "core/settings/setting_session.h"

#include <openssl/obj_mac.h>
#include <optional>
#include <utility>

namespace qo {

using platform::RegistryRoot;

namespace {

// An ini store and a store rooted at the machine root have no machine-wide fallback.
bool HasMachineFallback(const TRegIniStore& store) {
    // A registry store already rooted at LocalMachine gets no second read there, even when its
    // path is the per-program subkey.
    return store.PathType() == TStorePathType::Registry && store.Root() != RegistryRoot::LocalMachine;
}

// Without a session there are no overrides; only a parameter marked NotFound counts as absent, so
// a found parameter with empty text still overrides.
std::optional<TSettingParam> FindParam(ISettingSession* session, std::string_view section, std::string_view key) {
    if (!session) {
        return std::nullopt;
    }
    TSettingParam param = session->SettingParams().GetSettingParam(section, key);
    if (param.NotFound) {
        return std::nullopt;
    }
    return param;
}

// A key missing from the key table counts as not secret, so writing it never restricts the file.
bool IsSecret(std::string_view section, std::string_view key) {
    const TSettingKey* row = FindSettingKey(section, key);
    return row && row->Secret;
}

} // namespace

// storeFile_ begins as an ini store with an empty path and is replaced by SelectStore for each of
// the three kinds it handles.
TSettingOptions::TSettingOptions(ISettingSession* session, TStoreKind storeKind, std::string iniPath)
    : session_(session), storeKind_(storeKind), iniPath_(std::move(iniPath)), storeFile_(TRegIniStore::Ini({})) {
    const TSettingLinks& links = SettingLinks();
    // The service maker gets the session and the store kind, so it must run after storeKind_ is
    // set; an empty link leaves the pointer null and Services() answers null.
    if (links.CreateServices) {
        services_ = links.CreateServices(session_, storeKind_);
    }
    if (links.CreateLocalStorages) {
        localStorages_ = links.CreateLocalStorages();
    }
    // Runs last because the ini kind needs iniPath_ already moved in.
    SelectStore(storeKind_);
}

std::unique_ptr<TSettingOptions> TSettingOptions::CreateWithSession(ISettingSession* session, TStoreKind storeKind,
                                                                    std::string iniPath) {
    return std::make_unique<TSettingOptions>(session, storeKind, std::move(iniPath));
}

TSettingOptions::~TSettingOptions() = default;

void TSettingOptions::SelectStore(TStoreKind kind) {
    switch (kind) {
    case skSharedRegistry:
        storeFile_ = TRegIniStore::Registry(SettingsRoot(), std::string(kProductKeyPath));
        break;
    case skIniFile:
        storeFile_ = TRegIniStore::Ini(iniPath_);
        break;
    // Hashing the executable path gives two copies of the same program at different paths separate
    // subkeys.
    case skProgramRegistry: {
        storeFile_ = TRegIniStore::Registry(
            SettingsRoot(), JoinKeyPath(JoinKeyPath(kProductKeyPath, ProgramName()), MD5Hex(ExePath())));
        // The key's default value names the program whose settings these are. Written only when it differs,
        // and a refusal (a machine root that this user cannot write) must not stop the program.
        try {
            // The same lock that WriteToStore holds, so this write is serialised with the settings
            // writes.
            LogLockGuard lock;
            // Empty section and key address the key's default value; a subkey that has none yet
            // reads the empty default, so it is written.
            if (storeFile_.ReadString("", "", "") != ExePath()) {
                storeFile_.WriteString("", "", ExePath());
            }
        } catch (const QOException& e) {
            // Only QOException is caught here; any other exception leaves SelectStore and so the
            // constructor.
            WriteLogLine("TSettingOptions.SelectStore - the program path was not recorded: " + std::string(e.what()));
        }
        break;
    }
    }
}

namespace {

// The reading chain: the session parameter, else the store, else, when the store answers the default and
// has a machine-wide fallback, the machine-wide product key read the same way.
template <typename Value, typename Default, typename FromParam, typename Read>
Value ReadChain(ISettingSession* session, const TRegIniStore& store, std::string_view section, std::string_view key,
                const Default& defaultValue, FromParam fromParam, Read read) {
    // A found parameter wins outright: neither store is opened, and fromParam turns its text into
    // the value.
    if (const auto param = FindParam(session, section, key)) {
        return fromParam(*param);
    }
    Value value = read(store, section, key, defaultValue);
    // Equality with the default, not absence, triggers the fallback: ReadInteger("Http",
    // "SocketTimeout", 30) on a user store holding 30 or nothing reads the machine key, and a 60
    // there gives 60.
    if (HasMachineFallback(store) && value == defaultValue) {
        // A new machine-key reader is built for each fallback read; nothing is cached.
        return read(TRegIniStore::Registry(RegistryRoot::LocalMachine, std::string(kProductKeyPath)), section, key,
                    defaultValue);
    }
    return value;
}

} // namespace

// The parameter's text is returned unchanged; CreateStoreFile hands the chain a copy of
// storeFile_.
std::string TSettingOptions::ReadString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const {
    return ReadChain<std::string>(
        session_, CreateStoreFile(), section, key, defaultValue, [](const TSettingParam& param) { return param.Value; },
        [](const TRegIniStore& store, auto... args) { return store.ReadString(args...); });
}

// A parameter reads true only for "1", so "yes" or "true" as a parameter reads false.
bool TSettingOptions::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadChain<bool>(
        session_, CreateStoreFile(), section, key, defaultValue,
        [](const TSettingParam& param) { return param.IsTrue(); },
        [](const TRegIniStore& store, auto... args) { return store.ReadBool(args...); });
}

// A parameter that is no number reads 0, not the default: "abc" with default 30 gives 0.
int TSettingOptions::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    return ReadChain<int>(
        session_, CreateStoreFile(), section, key, defaultValue,
        [](const TSettingParam& param) { return param.AsInteger(); },
        [](const TRegIniStore& store, auto... args) { return store.ReadInteger(args...); });
}

namespace {

// One write: under the log lock (re-entrant, so an OnChange handler may log or write again), then the
// change notice. A password's ini file is kept to its owner before the password goes in, so that no one
// else reads it even for a moment (the replacement keeps that mode); a failure there is logged without
// the value.
template <typename Write>
void WriteToStore(TSettingOptions& settings, std::string_view section, std::string_view key, Write&& write) {
    // Held from before the store is opened until after Changed, so OnChange runs under the lock.
    LogLockGuard lock;
    TRegIniStore store = settings.CreateStoreFile();
    // RestrictToOwner is called only for secret keys; when it fails the write still goes ahead,
    // and the log line names the file but not the value.
    if (IsSecret(section, key) && !store.RestrictToOwner()) {
        WriteLogLine("TSettingOptions.Write - cannot restrict the access rights of " + store.File().string());
    }
    write(store);
    // Reached only when the write returns; a refused write throws past it, so OnChange is not
    // fired.
    settings.Changed();
}

} // namespace

// The three writers differ only in the store call; the secret check depends on section and key
// alone.
void TSettingOptions::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    WriteToStore(*this, section, key, [&](TRegIniStore& store) { store.WriteString(section, key, value); });
}

void TSettingOptions::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteToStore(*this, section, key, [&](TRegIniStore& store) { store.WriteBool(section, key, value); });
}

void TSettingOptions::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteToStore(*this, section, key, [&](TRegIniStore& store) { store.WriteInteger(section, key, value); });
}

void TSettingOptions::Changed() {
    // With no handler set nothing happens; the handler runs on the caller's thread.
    if (OnChange) {
        OnChange(*this);
    }
}

bool TSettingOptions::IsStoreWritable() const {
    // Asks a fresh copy of the configured store, so the answer follows the store kind chosen at
    // construction.
    return CreateStoreFile().IsWritable();
}

int TSettingOptions::GetMessageResponse(std::string_view messageKey) const {
    // Uses the full reading chain, so a parameter "MessageResponse.<key>" or the machine key can
    // supply the answer; -1 when none of them holds one.
    return ReadInteger(kMessageResponseSection, messageKey, kNoMessageResponse);
}

void TSettingOptions::SetMessageResponse(std::string_view messageKey, int answer) {
    // Goes to the store only, through WriteToStore, and fires OnChange like any setting.
    WriteInteger(kMessageResponseSection, messageKey, answer);
}

std::string TSettingOptions::ReadRegistryString(RegistryRoot root, std::string_view path, std::string_view section,
                                                std::string_view key, std::string_view defaultValue) {
    // The registry helpers bypass session parameters, the configured store and the machine
    // fallback; each builds its own reader for the given root and path.
    return TRegIniStore::Registry(root, std::string(path)).ReadString(section, key, defaultValue);
}

bool TSettingOptions::ReadRegistryBool(RegistryRoot root, std::string_view path, std::string_view section,
                                       std::string_view key, bool defaultValue) {
    return TRegIniStore::Registry(root, std::string(path)).ReadBool(section, key, defaultValue);
}

int TSettingOptions::ReadRegistryInteger(RegistryRoot root, std::string_view path, std::string_view section,
                                         std::string_view key, int defaultValue) {
    return TRegIniStore::Registry(root, std::string(path)).ReadInteger(section, key, defaultValue);
}

void TSettingOptions::WriteRegistryString(RegistryRoot root, std::string_view path, std::string_view section,
                                          std::string_view key, std::string_view value) {
    TRegIniStore::Registry(root, std::string(path)).WriteString(section, key, value);
}

void TSettingOptions::WriteRegistryBool(RegistryRoot root, std::string_view path, std::string_view section,
                                        std::string_view key, bool value) {
    TRegIniStore::Registry(root, std::string(path)).WriteBool(section, key, value);
}

std::string TSettingOptions::ReadMachineProductString(std::string_view section, std::string_view key,
                                                      std::string_view defaultValue) {
    // The caller's section sits directly under the product key at LocalMachine.
    return ReadRegistryString(RegistryRoot::LocalMachine, kProductKeyPath, section, key, defaultValue);
}

bool TSettingOptions::ReadMachineProductBool(std::string_view section, std::string_view key, bool defaultValue) {
    return ReadRegistryBool(RegistryRoot::LocalMachine, kProductKeyPath, section, key, defaultValue);
}

int TSettingOptions::ReadMachineProductInteger(std::string_view section, std::string_view key, int defaultValue) {
    return ReadRegistryInteger(RegistryRoot::LocalMachine, kProductKeyPath, section, key, defaultValue);
}

std::string TSettingOptions::ReadMachineString(std::string_view key, std::string_view defaultValue) {
    // The section is ProgramName(), so this reads the program's own subkey of the machine-wide
    // product key.
    return ReadRegistryString(RegistryRoot::LocalMachine, kProductKeyPath, ProgramName(), key, defaultValue);
}

std::string TSettingOptions::ReadRootString(std::string_view key, std::string_view defaultValue) {
    // Same layout as ReadMachineString, but under SettingsRoot(), the root the registry stores
    // use.
    return ReadRegistryString(SettingsRoot(), kProductKeyPath, ProgramName(), key, defaultValue);
}

bool TSettingOptions::ReadRootBool(std::string_view key, bool defaultValue) {
    return ReadRegistryBool(SettingsRoot(), kProductKeyPath, ProgramName(), key, defaultValue);
}

int TSettingOptions::GetSignatureHashAlgorithmId() const {
    // GetSIGNATURE_HASH_ALGORITHM always answers 0, so this gives NID_sha256 and never reaches the
    // throw.
    return HashKindToAlgorithmId(GetSIGNATURE_HASH_ALGORITHM());
}

bool IsNoShareSetting(const TSettingOptions* settings) {
    // A null settings pointer skips the ini check and reads the root flag; ini settings answer
    // false without touching the registry.
    if (settings && settings->StoreKind() == skIniFile) {
        return false;
    }
    return TSettingOptions::ReadRootBool("NoShareSetting", false);
}

int HashKindToAlgorithmId(int hashKind) {
    if (hashKind != 0) {
        // Any kind but 0 throws, with the kind in the message: 1 gives "unknown signature hash
        // kind 1".
        throw QOException("unknown signature hash kind " + std::to_string(hashKind));
    }
    return NID_sha256;
}

} // namespace qo
