#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qo {

// What Windows reports about itself, as the version name reads it.
struct TWindowsVersionFacts {
    // False when neither the extended nor the plain version record could be read.
    bool VersionRead = false;
    std::uint32_t PlatformId = 0;
    std::uint32_t Major = 0;
    std::uint32_t Minor = 0;
    std::string ServicePack;
    // The extended record (suite mask and product type) was read.
    bool ExtendedRead = false;
    std::uint8_t ProductType = 0;
    std::uint16_t SuiteMask = 0;
    // Of the native system, when the system can tell it.
    std::uint16_t ProcessorArchitecture = 0;
    // The product type that GetProductInfo answers; none on a system without that function.
    std::optional<std::uint32_t> ProductInfoType;
    bool MediaCenter = false; // SM_MEDIACENTER
    bool ServerR2 = false;    // SM_SERVERR2
    // "ProductType" of HKLM\SYSTEM\CurrentControlSet\Control\ProductOptions; none when the key or value is missing.
    std::optional<std::string> RegistryProductType;
};

// The readable name of a Windows system: version, edition or product kind, and " 32-bit" or " 64-bit",
// joined exactly as the family's Windows programs join them ("Windows 7 Professional 64-bit", but
// "Windows Vista  64-bitProfessional" on a system without GetProductInfo). "Error" when no version could be
// read; an NT major version it has no name for keeps "Error" and gets the suffixes all the same.
std::string WindowsVersionNameOf(const TWindowsVersionFacts& facts);

// The name of the running system, as the terminal-server client is told it: the OS name of /etc/os-release
// and its word size.
std::string GetWindowsVersionName();

} // namespace qo
