#include "platform/os_info.h"

#include "platform/guarded_value.h"
#include "platform/text_lines.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/utsname.h>
#include <vector>

namespace qo::platform {

namespace {

// /usr/lib/os-release is where the file lives when /etc has no copy.
constexpr const char* kOsReleaseFiles[] = {"/etc/os-release", "/usr/lib/os-release"};

// The file a test puts in place of the system's; empty: the system's.
GuardedValue<std::string>& OsReleaseOverride() {
    static GuardedValue<std::string> path{std::string()};
    return path;
}

// Machines (uname) whose kernel runs 64-bit programs.
constexpr std::string_view k64BitMachines[] = {"x86_64",  "aarch64", "arm64",       "ppc64",   "ppc64le", "s390x",
                                               "riscv64", "mips64",  "loongarch64", "sparc64", "ia64",    "alpha"};

// An os-release value: shell syntax, optionally in double quotes (with \ escapes) or single quotes.
std::string Unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return std::string(value.substr(1, value.size() - 2));
    }
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return std::string(value);
    }
    std::string out;
    for (std::size_t at = 1; at + 1 < value.size(); ++at) {
        if (value[at] == '\\' && at + 2 < value.size()) {
            ++at;
        }
        out += value[at];
    }
    return out;
}

std::optional<std::string> OsReleaseValue(std::string_view osRelease, std::string_view name) {
    for (const std::string& line : SplitLinesKeepingEnds(osRelease)) {
        const std::string_view content = TrimBlanks(WithoutLineEnd(line));
        if (content.size() > name.size() && content.starts_with(name) && content[name.size()] == '=') {
            std::string value = Unquoted(TrimBlanks(content.substr(name.size() + 1)));
            if (!value.empty()) {
                return value;
            }
        }
    }
    return std::nullopt;
}

struct LocaleDeleter {
    void operator()(locale_t locale) const { ::freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleDeleter>;

// The user's time conventions as the environment names them (LC_ALL, LC_TIME, LANG), whether or not the
// program has called setlocale; "C" when that locale is not installed.
LocaleHandle UserTimeLocale() {
    if (locale_t locale = ::newlocale(LC_TIME_MASK, "", nullptr)) {
        return LocaleHandle(locale);
    }
    return LocaleHandle(::newlocale(LC_TIME_MASK, "C", nullptr));
}

char SeparatorOfFormat(nl_item format, char fallback) {
    const LocaleHandle locale = UserTimeLocale();
    if (!locale) {
        return fallback;
    }
    // A day, month and time whose every field has two digits.
    std::tm sample{};
    sample.tm_year = 2005 - 1900;
    sample.tm_mon = 11;
    sample.tm_mday = 31;
    sample.tm_hour = 23;
    sample.tm_min = 59;
    sample.tm_sec = 58;
    char formatted[128];
    const std::size_t length =
        ::strftime_l(formatted, sizeof formatted, ::nl_langinfo_l(format, locale.get()), &sample, locale.get());
    return FirstSeparatorIn(std::string_view(formatted, length), fallback);
}

} // namespace

std::string OsDisplayNameFrom(std::string_view osRelease, std::string_view machine) {
    const std::string name =
        OsReleaseValue(osRelease, "PRETTY_NAME").value_or(OsReleaseValue(osRelease, "NAME").value_or("Linux"));
    const bool is64Bit =
        std::find(std::begin(k64BitMachines), std::end(k64BitMachines), machine) != std::end(k64BitMachines);
    return name + (is64Bit ? " 64-bit" : " 32-bit");
}

std::string OsDisplayName() {
    const std::string override = OsReleaseOverride().Get();
    std::vector<std::string> files(std::begin(kOsReleaseFiles), std::end(kOsReleaseFiles));
    if (!override.empty()) {
        files = {override};
    }
    std::string osRelease;
    for (const std::string& file : files) {
        std::ifstream in(file);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            osRelease = text.str();
            break;
        }
    }
    utsname system{};
    ::uname(&system);
    return OsDisplayNameFrom(osRelease, system.machine);
}

void SetOsReleaseFileForTesting(const std::string& path) {
    OsReleaseOverride().Set(path);
}

namespace {

// Every log line asks for the separators, and building a locale costs far more than the line itself; the
// answer only changes with the environment that names the locale, so it is kept per environment.
struct Separators {
    char date;
    char time;
};

Separators CurrentSeparators() {
    static std::mutex mutex;
    static std::string cachedFor;
    static std::optional<Separators> cached;
    std::string environment;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"}) {
        const char* value = std::getenv(name);
        environment.append(value ? value : "").push_back('\0');
    }
    const std::lock_guard lock(mutex);
    if (!cached || cachedFor != environment) {
        cached = Separators{SeparatorOfFormat(D_FMT, '/'), SeparatorOfFormat(T_FMT, ':')};
        cachedFor = std::move(environment);
    }
    return *cached;
}

} // namespace

char LocaleDateSeparator() {
    return CurrentSeparators().date;
}

char LocaleTimeSeparator() {
    return CurrentSeparators().time;
}

char FirstSeparatorIn(std::string_view formatted, char fallback) {
    const auto found = std::find_if(formatted.begin(), formatted.end(), [](char c) { return c < '0' || c > '9'; });
    return found != formatted.end() && static_cast<unsigned char>(*found) < 0x80 ? *found : fallback;
}

} // namespace qo::platform
