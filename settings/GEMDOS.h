#pragma once
// Small services without a window: the debug journal, random letters, the
// resources folder and facts about the running system.
#include <QString>
#include <cstdint>

namespace GEMDOS {

// While true, every journal message is also copied to the system log.
// Starts false; the opening sequence sets it false again.
extern bool isDebugEnabled;

// The journal stops taking messages once it holds more than this many
// characters (code points).
inline constexpr std::int64_t kJournalCap = 511999;

// Appends the message and a line feed to the journal (or "<H>" for a message
// that holds "<html>" in any letter case). The flag has no effect.
void DebugLog(const QString &message, bool flag = false);

// The whole journal.
const QString &dziennik_all();
// Its length in characters (code points), kept as the journal grows.
std::int64_t journalLength();
// The last n characters of the journal, never starting inside a surrogate pair.
QString journalTail(std::int64_t n);
// Empties the journal; only tests call it.
void clearJournalForTesting();

// n letters a..z; n <= 0 gives the empty string.
QString getRandomString(std::int64_t n);

// The resources folder (help pages, pictures, sound), whether or not it exists.
QString Resources();

struct OSVersionInfo {
    std::int64_t major = 0, minor = 0, patch = 0;
};
OSVersionInfo OSVersion();
std::int64_t ver_1();
// The minor version, plus 14 when the major version is 11 or more.
std::int64_t ver_2();
std::int64_t ver_3();
// There is no AppKit here: always 0.
double appKitVersionNumber();
bool isAppleSilicon();

} // namespace GEMDOS
