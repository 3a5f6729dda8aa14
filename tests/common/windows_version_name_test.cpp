#include "common/windows_version_name.h"

#include "common/windows_version_code.h"
#include "platform/os_info.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qo {
namespace {

constexpr std::uint8_t kWorkstation = 1;
constexpr std::uint8_t kDomainController = 2;
constexpr std::uint8_t kServer = 3;
constexpr std::uint16_t kIntel = 0;
constexpr std::uint16_t kItanium = 6;
constexpr std::uint16_t kAmd64 = 9;

TWindowsVersionFacts Nt(std::uint32_t major, std::uint32_t minor, std::uint8_t productType, std::uint16_t suite,
                        std::uint16_t architecture) {
    TWindowsVersionFacts facts;
    facts.VersionRead = true;
    facts.PlatformId = kVerPlatformWin32Nt;
    facts.Major = major;
    facts.Minor = minor;
    facts.ExtendedRead = true;
    facts.ProductType = productType;
    facts.SuiteMask = suite;
    facts.ProcessorArchitecture = architecture;
    return facts;
}

TWindowsVersionFacts Win9x(std::uint32_t minor, std::string servicePack) {
    TWindowsVersionFacts facts;
    facts.VersionRead = true;
    facts.PlatformId = kVerPlatformWin32Windows;
    facts.Major = 4;
    facts.Minor = minor;
    facts.ServicePack = std::move(servicePack);
    return facts;
}

template <typename Change> TWindowsVersionFacts With(TWindowsVersionFacts facts, Change change) {
    change(facts);
    return facts;
}

TEST(WindowsVersionName, Table) {
    const struct {
        const char* what;
        TWindowsVersionFacts facts;
        const char* name;
    } cases[] = {
        {"Windows 7 type 48 on AMD64", With(Nt(6, 1, kWorkstation, 0, kAmd64), [](auto& f) { f.ProductInfoType = 48; }),
         "Windows 7 Professional 64-bit"},
        {"Vista without GetProductInfo", Nt(6, 0, kWorkstation, 0, kAmd64), "Windows Vista  64-bitProfessional"},
        {"Vista Home Premium, 32-bit", Nt(6, 0, kWorkstation, 768, kIntel), "Windows Vista  32-bitHome Premium"},
        {"Server 2008 R2 unlicensed",
         With(Nt(6, 1, kServer, 0, kIntel), [](auto& f) { f.ProductInfoType = 0xABCDABCD; }),
         "Windows Server 2008 R2 Unlicensed product 32-bit"},
        {"an edition type the table lacks",
         With(Nt(6, 3, kWorkstation, 512, kAmd64), [](auto& f) { f.ProductInfoType = 0x1234; }), "Windows 8.1  64-bit"},
        {"NT 6.9 on Itanium", Nt(6, 9, kServer, 128, kItanium), "Unknown Windows version DataCenter Server"},
        {"major 7 keeps Error with its suffixes",
         With(Nt(7, 0, kWorkstation, 512, kAmd64), [](auto& f) { f.ProductInfoType = 48; }), "Error 64-bitPersonal"},
        {"95 OSR2", Win9x(0, " C"), "Windows 95 OSR2"},
        {"95", Win9x(0, ""), "Windows 95 "},
        {"98 SE", Win9x(10, " A "), "Windows 98 SE"},
        {"98", Win9x(10, "A"), "Windows 98 "},
        {"Me", Win9x(90, ""), "Windows Me"},
        {"4.20", Win9x(20, ""), "Error"},
        {"XP Media Center", With(Nt(5, 1, kWorkstation, 0, kIntel), [](auto& f) { f.MediaCenter = true; }),
         "Windows XP Media CenterProfessional"},
        {"XP x64", Nt(5, 2, kWorkstation, 0, kAmd64), "Windows XP Professional x64 Professional"},
        {"Server 2003 R2", With(Nt(5, 2, kServer, 0, kAmd64), [](auto& f) { f.ServerR2 = true; }),
         "Windows Server 2003 R2Server"},
        {"domain controller, SERVERNT",
         With(Nt(5, 2, kDomainController, 0, kIntel), [](auto& f) { f.RegistryProductType = "ServerNT"; }),
         "Windows Server 2003 Server"},
        {"domain controller, WINNT",
         With(Nt(5, 0, kDomainController, 2, kIntel), [](auto& f) { f.RegistryProductType = "WinNT"; }),
         "Windows 2000 Workstation"},
        {"domain controller without the registry value", Nt(5, 0, kDomainController, 0, kIntel), "Windows 2000 "},
        {"2000 Advanced Server", Nt(5, 0, kServer, 2, kIntel), "Windows 2000 Advanced Server"},
        {"NT 4 without the extended record",
         With(Nt(4, 0, kWorkstation, 0, kIntel), [](auto& f) { f.ExtendedRead = false; }), "Windows NT "},
        {"Win32s", With(TWindowsVersionFacts{}, [](auto& f) { f.VersionRead = true; }), "Microsoft Win32s"},
        {"another platform", With(Nt(6, 1, kWorkstation, 0, kAmd64), [](auto& f) { f.PlatformId = 3; }), "Unknown"},
        {"no version record", With(Nt(6, 1, kWorkstation, 0, kAmd64), [](auto& f) { f.VersionRead = false; }), "Error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsVersionNameOf(c.facts), c.name) << c.what;
    }
}

TEST(WindowsVersionName, RunningSystemIsNamedByItsOsRelease) {
    const std::string fixture = (test::TempEnvironment::Current().Root() / "os-release").string();
    std::ofstream(fixture) << "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
    platform::SetOsReleaseFileForTesting(fixture);
    const std::string name = GetWindowsVersionName();
    platform::SetOsReleaseFileForTesting("");
    EXPECT_TRUE(name == "Debian GNU/Linux 12 (bookworm) 64-bit" || name == "Debian GNU/Linux 12 (bookworm) 32-bit")
        << name;
}

} // namespace
} // namespace qo
