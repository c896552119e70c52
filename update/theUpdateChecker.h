#pragma once
// The version check: one request to the maker's server with the running
// version and six usage facts, and the handlers of its end, which record a
// newer version, play the new-version sound and, for a check the user asked
// for, answer in the new-version window, also when the check failed.
#include "app/UpdateChecker.h"
#include "update/HttpConnection.h"

#include <QString>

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
    // The server's reply. Only a 2xx status with a well-formed body is an
    // answer: trimmed, twelve ASCII digits (major, minor, bug-fix and
    // non-release number, three each) with an optional final "B" for a beta,
    // or the first nine alone. Anything else is a failed check. Lets go of
    // both handlers at its end.
    void xHTTP_nowaWersja(update::HttpConnection &connection, const QString &url, int status, const QString &content);
    // A request that brought no reply; lets go of both handlers.
    void xHTTP_Error(update::HttpConnection &connection, const QString &url, update::RequestFailure why,
                     const QString &detail);

    // Ends the request under way without an answer or a failure told.
    void abandon();

private:
    void answered(const QString &body);
    // The journal line, and for a check the user asked for the window's
    // failure form with the reason.
    void failed(const QString &reason, const QString &detail);
    void letGo();
};

namespace update {

// What the application holds as its current check: a new theUpdateChecker,
// handed the shell's snd and ręcznik when it is sent.
std::unique_ptr<UpdateChecker> newUpdateChecker();
// The checker behind a check made by newUpdateChecker, or nullptr.
std::shared_ptr<theUpdateChecker> checkerOf(UpdateChecker *check);

} // namespace update
