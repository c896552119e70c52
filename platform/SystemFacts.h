#pragma once
// Facts about the running system that the program asks for.
#include <QString>
#include <cstdint>

namespace platform {

struct VersionTriple {
    std::int64_t major = 0, minor = 0, patch = 0;
};

// "6.1.0-18-amd64" -> 6, 1, 0; parts that do not parse give 0.
VersionTriple parseKernelRelease(const QString &release);

// The running kernel's release numbers.
VersionTriple kernelVersion();

// Whether /proc/cpuinfo (or the given text of it) names an Apple M1 processor.
bool cpuIsAppleM1(const QString &cpuinfo);
bool cpuIsAppleM1();

// The machine's physical memory in bytes, 0 where the system does not say.
std::int64_t physicalMemoryBytes();

// The program's settings and preferences are called "Preferencje" here.
QString settingsWord();

// The system has no separate look for older releases.
constexpr bool legacyLook()
{
    return false;
}

// The resources folder: <prefix>/share/pl.riraza.Spinacz/Resources next to the
// executable's bin folder, symbolic links resolved where it exists.
QString resourcesFolder();

// The program's own folder below the user's folder of settings
// ($XDG_CONFIG_HOME, else ~/.config) or of data ($XDG_DATA_HOME, else
// ~/.local/share), as the toolkit finds them: .../pl.riraza.Spinacz. A
// relative setting names no fixed folder and counts as unset.
QString userConfigFolder();
QString userDataFolder();

} // namespace platform
