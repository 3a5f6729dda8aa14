#pragma once

// Where and how the program runs: remote sessions, the drive of the program, write access to its files.

#include "common/enum_names.h"

#include <functional>
#include <string>
#include <string_view>

namespace qo {

enum TSessionProtocolType { stNothing, stRDP, stICA };

template <> struct EnumNameTable<TSessionProtocolType> {
    static constexpr std::string_view Names[] = {"stNothing", "stRDP", "stICA"};
};

// The protocol named by the variable SESSIONNAME: "RDP-" or "ICA-" at its start, in any letter case.
TSessionProtocolType GetSessionProtocolType();

// True in a remote-desktop session: an xrdp session (XRDP_SESSION) or an SSH login (SSH_CONNECTION).
bool IsRemoteSession();

// True in a remote session whose broker to the client-side component answers. The broker is asked only in a
// remote session, through the probe that the terminal-server bridge registers; without one, none answers.
bool IsRemoteSessionWithBroker();
void SetComBrokerProbe(std::function<bool()> probe);

// The root of the file system that holds the program file (its mount point), ending with "/".
std::string GetProgramDriveRoot();

// True when the program's file system lies on a removable drive.
bool IsRemovableDrive();

// True when the current user may write the file or folder, by an access check of the effective user (not a
// trial write); a missing object or any other error answers false.
bool HasWriteAccess(const std::string& fileName);

} // namespace qo
