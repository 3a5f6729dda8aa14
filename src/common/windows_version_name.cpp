/*
 * Builds the display name of a Windows version from a record of version facts.
 * WindowsVersionNameOf checks that the version was read, then dispatches on the platform id to
 * Windows9xName or WindowsNtName. The NT path picks a base name from major and minor version and
 * appends an edition text from kEditions on version 6 when a product type is present. It then
 * appends a bitness for versions above 5, and a suite or product-type suffix from ProductKind when
 * the extended fields were read and no edition was given. The running system's name comes from the
 * platform layer instead.
 */
#include "common/windows_version_name.h"

#include "common/text_utils.h"
#include "common/windows_version_code.h"
#include "platform/os_info.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qo {

namespace {

constexpr std::uint32_t kVerPlatformWin32s = 0;

constexpr std::uint8_t kVerNtWorkstation = 1;
constexpr std::uint8_t kVerNtServer = 3;

constexpr std::uint16_t kSuitePersonal = 512;
constexpr std::uint16_t kSuiteHomePremium = 768;
constexpr std::uint16_t kSuiteEnterprise = 2;
constexpr std::uint16_t kSuiteDatacenter = 128;

constexpr std::uint16_t kProcessorIntel = 0;
constexpr std::uint16_t kProcessorAmd64 = 9;

constexpr std::uint32_t kProductUnlicensed = 0xABCDABCD;

struct TEditionRow {
    std::uint32_t productType;
    std::string_view text;
};

// GetProductInfo's product types and their edition texts; a type not listed has none.
constexpr std::array kEditions{
    TEditionRow{0, "An unknown product"},
    TEditionRow{1, "Ultimate Edition"},
    TEditionRow{28, "Ultimate Edition"},
    TEditionRow{2, "Home Basic Edition"},
    TEditionRow{5, "Home Basic Edition"},
    TEditionRow{3, "Home Premium Edition"},
    TEditionRow{26, "Home Premium Edition"},
    TEditionRow{4, "Enterprise Edition"},
    TEditionRow{27, "Enterprise Edition"},
    TEditionRow{6, "Business Edition"},
    TEditionRow{16, "Business Edition"},
    TEditionRow{7, "Server Standard Edition (full installation)"},
    TEditionRow{8, "Server Datacenter Edition (full installation)"},
    TEditionRow{9, "Small Business Server"},
    TEditionRow{10, "Server Enterprise Edition (full installation)"},
    TEditionRow{11, "Starter Edition"},
    TEditionRow{12, "Server Datacenter Edition (core installation)"},
    TEditionRow{13, "Server Standard Edition (core installation)"},
    TEditionRow{14, "Server Enterprise Edition (core installation)"},
    TEditionRow{15, "Server Enterprise Edition for Itanium-based Systems"},
    TEditionRow{17, "Web Server Edition"},
    TEditionRow{18, "Cluster Server Edition"},
    TEditionRow{19, "Home Server Edition"},
    TEditionRow{20, "Storage Server Express Edition"},
    TEditionRow{21, "Storage Server Standard Edition"},
    TEditionRow{22, "Storage Server Workgroup Edition"},
    TEditionRow{23, "Storage Server Enterprise Edition"},
    TEditionRow{24, "Server for Small Business Edition"},
    TEditionRow{25, "Small Business Server Premium Edition"},
    TEditionRow{29, "Web Server Edition (core installation)"},
    TEditionRow{30, "Windows Essential Business Server Management Server Edition"},
    TEditionRow{31, "Windows Essential Business Server Security Server Edition"},
    TEditionRow{32, "Windows Essential Business Server Messaging Server Edition"},
    TEditionRow{33, "Server Foundation"},
    TEditionRow{34, "Home Premium Server Edition"},
    TEditionRow{42, "Hyper-V Server Edition"},
    TEditionRow{48, "Professional"},
    TEditionRow{49, "Professional"},
    TEditionRow{103, "Professional with Media Center"},
    TEditionRow{kProductUnlicensed, "Unlicensed product"},
};

struct TNt6Row {
    std::uint32_t minor;
    std::string_view workstation;
    std::string_view server;
};

constexpr std::array kNt6Names{
    TNt6Row{0, "Windows Vista ", "Windows Server 2008 "}, TNt6Row{1, "Windows 7 ", "Windows Server 2008 R2 "},
    TNt6Row{2, "Windows 8 ", "Windows Server 2012 "},     TNt6Row{3, "Windows 8.1 ", "Windows Server 2012 R2 "},
    TNt6Row{4, "Windows 10 ", "Windows Server 2016 "},
};

std::string_view EditionText(std::uint32_t productType) {
    const auto row = std::find_if(kEditions.begin(), kEditions.end(),
                                  [&](const TEditionRow& r) { return r.productType == productType; });
    // A product type not in the table gives an empty view, so nothing is appended to the name.
    return row == kEditions.end() ? std::string_view{} : row->text;
}

char ServicePackSecond(const std::string& servicePack) {
    return servicePack.size() >= 2 ? servicePack[1] : '\0';
}

std::string Windows9xName(const TWindowsVersionFacts& facts) {
    // Only major version 4 has 9x names; other majors, like minors other than 0, 10 and 90, give
    // "Error".
    if (facts.Major != 4) {
        return "Error";
    }
    switch (facts.Minor) {
    case 0:
        // The second character of the service-pack text tells the releases apart: 'C' for OSR2 at
        // minor 0, 'A' for SE at minor 10.
        return ServicePackSecond(facts.ServicePack) == 'C' ? "Windows 95 OSR2" : "Windows 95 ";
    case 10:
        return ServicePackSecond(facts.ServicePack) == 'A' ? "Windows 98 SE" : "Windows 98 ";
    case 90:
        return "Windows Me";
    default:
        return "Error";
    }
}

// The suite and product-type suffix of a system whose edition GetProductInfo did not give.
std::string_view ProductKind(const TWindowsVersionFacts& facts) {
    if (facts.ProductType == kVerNtWorkstation) {
        // Suite masks are compared for equality, not tested bit by bit, so a workstation mask
        // holding other bits as well gives "Professional".
        if (facts.SuiteMask == kSuitePersonal) {
            return "Personal";
        }
        return facts.SuiteMask == kSuiteHomePremium ? "Home Premium" : "Professional";
    }
    if (facts.ProductType == kVerNtServer) {
        if (facts.SuiteMask == kSuiteDatacenter) {
            return "DataCenter Server";
        }
        return facts.SuiteMask == kSuiteEnterprise ? "Advanced Server" : "Server";
    }
    // A domain controller says in the registry what it is.
    const std::string registered = UpperCaseAscii(facts.RegistryProductType.value_or(""));
    // Upper-casing makes the registry value's letter case irrelevant. A missing value becomes
    // empty and, like any unlisted text, yields no suffix.
    if (registered == "WINNT") {
        return "Workstation";
    }
    return registered == "SERVERNT" ? "Server" : "";
}

std::string WindowsNtName(const TWindowsVersionFacts& facts) {
    const bool workstation = facts.ProductType == kVerNtWorkstation;
    // Major and minor pairs not matched below keep "Error" as the base text, and the bitness and
    // product-kind suffixes are still added to it.
    std::string result = "Error";
    bool editionGiven = false;
    if (facts.Major <= 4) {
        result = "Windows NT ";
    } else if (facts.Major == 5) {
        if (facts.Minor == 0) {
            result = "Windows 2000 ";
        } else if (facts.Minor == 1) {
            result = std::string("Windows XP ") + (facts.MediaCenter ? "Media Center" : "");
        } else if (facts.Minor == 2) {
            // Version 5.2 serves both names: a workstation on AMD64 is XP x64, and anything else
            // is Server 2003.
            if (workstation && facts.ProcessorArchitecture == kProcessorAmd64) {
                result = "Windows XP Professional x64 ";
            } else {
                result = facts.ServerR2 ? "Windows Server 2003 R2" : "Windows Server 2003 ";
            }
        }
    } else if (facts.Major == 6) {
        const auto row =
            std::find_if(kNt6Names.begin(), kNt6Names.end(), [&](const TNt6Row& r) { return r.minor == facts.Minor; });
        if (row == kNt6Names.end()) {
            result = "Unknown Windows version ";
        } else {
            // The table's texts end in a blank so that the edition can follow directly. Minor 1 on
            // a workstation with product type 1 and AMD64 gives "Windows 7 Ultimate Edition
            // 64-bit".
            result = workstation ? row->workstation : row->server;
        }
        if (facts.ProductInfoType) {
            result += EditionText(*facts.ProductInfoType);
            // Set whenever a product type is present, even one EditionText does not know, so
            // ProductKind is then skipped.
            editionGiven = true;
        }
    }
    // Only versions after 5 get a bitness; processor values other than Intel and AMD64 add
    // nothing.
    if (facts.Major > 5) {
        if (facts.ProcessorArchitecture == kProcessorAmd64) {
            result += " 64-bit";
        } else if (facts.ProcessorArchitecture == kProcessorIntel) {
            result += " 32-bit";
        }
    }
    // A name carries either the edition or the product kind, never both. Version 5.1 on a
    // workstation with suite mask 0 and no media center gives "Windows XP " followed by
    // "Professional".
    if (facts.ExtendedRead && !editionGiven) {
        result += ProductKind(facts);
    }
    return result;
}

} // namespace

std::string WindowsVersionNameOf(const TWindowsVersionFacts& facts) {
    // A record whose version was not read gives nothing but "Error".
    if (!facts.VersionRead) {
        return "Error";
    }
    switch (facts.PlatformId) {
    case kVerPlatformWin32s:
        return "Microsoft Win32s";
    case kVerPlatformWin32Windows:
        return Windows9xName(facts);
    case kVerPlatformWin32Nt:
        return WindowsNtName(facts);
    default:
        return "Unknown";
    }
}

std::string GetWindowsVersionName() {
    // Takes the name from the platform layer rather than building it from a record through
    // WindowsVersionNameOf.
    return platform::OsDisplayName();
}

} // namespace qo
