#pragma once
// The version check: one request to the maker's server with the running
// version and six usage facts, and the handler of its answer, which records
// a newer version, plays the new-version sound and, for a check the user
// asked for, answers in the new-version window.
#include "app/UpdateChecker.h"
#include "update/HttpConnection.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class Sound;

namespace update {

// The six facts, by their weights 1, 2, 4, 8, 16 and 32.
struct Facts {
    bool afterNumbers = false;
    bool afterVariables = false;
    bool manyScreens = false;
    bool onlyAfterOgonki = false;
    bool appleSilicon = false;
    bool addNonBreakingSpaces = false;
};
int flagValue(const Facts &facts);
// "A".."Z", "a".."z", "0".."9", ":" and "_" for 0..63; "0" outside.
QChar flagCharacter(int value);
// "?0" + flag character + ["M"] + major + minor letter + non-release.
QString versionQuery(const Facts &facts, bool modifyPhrases, int major, int minor, int nonRelease);

// The decimal number at the start of the text, 0 when there is none;
// beyond the 64-bit range it stays at the largest value.
std::int64_t readNumber(const QString &text);
// The four fields, each zero-padded to three digits, read as one number.
std::int64_t versionNumber(std::int64_t major, std::int64_t minor, std::int64_t bug, std::int64_t nonRelease);

// Plays a sound; tests count the plays instead.
extern std::function<void(Sound &)> playSound;

} // namespace update

class theUpdateChecker : public std::enable_shared_from_this<theUpdateChecker> {
public:
    std::shared_ptr<update::HttpConnection> xHTTP;
    std::shared_ptr<Sound> snd;
    bool beta = false;
    bool ręcznik = false;

    // Builds and sends the request; returns once it is on its way. The
    // checker must be owned by a shared_ptr: its connection's handler holds
    // it until the answer has been dealt with.
    void check(bool flag);
    // The answer; detaches itself from the connection at its end.
    void xHTTP_nowaWersja(update::HttpConnection &connection, const QString &url, int status, const QString &content);
};

namespace update {

// What the application holds as its current check: a new theUpdateChecker,
// handed the shell's snd and ręcznik when it is sent.
std::unique_ptr<UpdateChecker> newUpdateChecker();
// The checker behind a check made by newUpdateChecker, or nullptr.
std::shared_ptr<theUpdateChecker> checkerOf(UpdateChecker *check);

} // namespace update
