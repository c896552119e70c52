/*
 * Builds the version-check address from the running version and six usage facts packed into one
 * character, sends it once, and turns the server's reply into a journal line, the new-version
 * flags and sound, and, for a check the user asked for, the new-version window's message.
 * CheckHandle is what the shell holds; it shares or replaces the module-wide running checker so
 * that only one request is normally under way. The connection's two handlers keep the checker
 * alive through shared_from_this until letGo detaches them, so every checker must be owned by a
 * shared_ptr before check runs.
 */
#include "theUpdateChecker.h"

#include "app/App.h"
#include "app/Pictures.h"
#include "app/ShellWindows.h"
#include "platform/Screens.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"
#include "update/winNowaWersja.h"

#include <QRegularExpression>

#include <optional>
#include <tuple>

namespace update {

std::function<void(Sound &)> playSound = [](Sound &sound) { sound.play(); };

int flagValue(const Facts &f)
{
    // Each fact adds its own power of two, so the sum runs 0..63; for example afterNumbers and
    // manyScreens alone give 1 + 4 = 5.
    return (f.afterNumbers ? 1 : 0) + (f.afterVariables ? 2 : 0) + (f.manyScreens ? 4 : 0) +
           (f.onlyAfterOgonki ? 8 : 0) + (f.appleSilicon ? 16 : 0) + (f.addNonBreakingSpaces ? 32 : 0);
}

QChar flagCharacter(int v)
{
    // Traced: 5 gives 65 + 5 = 70, 'F'; 26 gives 71 + 26 = 97, 'a'; 52 gives 123, which the next
    // step folds by 75 to 48, '0'.
    int code = v < 26 ? 65 + v : 71 + v;
    if (code >= 123)
        code -= 75;
    // Only 63 lands here: 71 + 63 = 134, less 75 is 59, moved to 95, '_'; 62 keeps 58, ':'.
    if (code == 59)
        code = 95;
    // Codes outside 48..122 give '0'.
    return code >= 48 && code <= 122 ? QChar(code) : QChar(u'0');
}

QString versionQuery(const Facts &facts, bool modifyPhrases, int major, int minor, int nonRelease)
{
    // Example: facts 5, modifyPhrases set, version 3.2 with non-release 7 give "?0FM3C7"; the
    // minor number becomes a letter counted from 'A', a capital only for 0..25.
    QString q = QStringLiteral("?0");
    q += flagCharacter(flagValue(facts));
    if (modifyPhrases)
        q += u'M';
    q += QString::number(major);
    q += QChar(65 + minor);
    q += QString::number(nonRelease);
    return q;
}

namespace {

// The check whose request is under way, if any.
std::weak_ptr<theUpdateChecker> g_running;

// The shell's current check: the checker itself is shared with its
// connection's handler, so an earlier check still gets its answer. One
// check runs at a time: asked for while one runs, the running one answers
// for both, except that the user's check does not wait for one sent at
// start-up (which may be stuck on a silent server): that one is given up
// and the user's goes out on a connection of its own.
class CheckHandle : public UpdateChecker {
public:
    // A fresh checker per handle; check may swap it for the running one, and checkerOf hands out
    // whichever it holds at that moment.
    std::shared_ptr<theUpdateChecker> checker = std::make_shared<theUpdateChecker>();
    void check(bool flag) override
    {
        // Only a check whose connection is still busy counts as running; one that has finished, or
        // never sent, is ignored and a new request goes out.
        if (const std::shared_ptr<theUpdateChecker> running = g_running.lock();
            running && running->xHTTP && running->xHTTP->isBusy()) {
            // Shared when the running check is the user's or this one is automatic: two automatic
            // checks, or an automatic one after the user's, make one request.
            if (running->ręcznik || !ręcznik) {
                GEMDOS::DebugLog(QStringLiteral("*** VERSION_CHECK: already under way"), false);
                checker = running;
                return;
            }
            // The user's check does not wait on an automatic one: the running checker's handlers
            // are detached so it reports nothing, and this checker sends afresh.
            running->abandon();
        }
        // Copied at every send, so a change to the handle's snd or ręcznik between checks reaches
        // the next request.
        checker->snd = snd;
        checker->ręcznik = ręcznik;
        // Recorded before sending, so a check asked for while this request is in flight finds it.
        g_running = checker;
        checker->check(flag);
    }
};

QString plain(int v)
{
    return QString::number(v);
}

// A well-formed answer: the version on offer, field by field.
struct Offer {
    int major = 0, minor = 0, bug = 0, nonRelease = 0;
    bool beta = false;
    // Only the four numbers compare, in order, as a tuple; beta never decides which version is
    // newer.
    auto fields() const { return std::tie(major, minor, bug, nonRelease); }
};

// The trimmed body: twelve ASCII digits with an optional final "B", or
// nine; nothing else.
std::optional<Offer> readOffer(const QString &body)
{
    // Compiled once; anchoring makes the whole trimmed body match or nothing, so ten or eleven
    // digits fail. Example: "001002003004B" reads as 1, 2, 3, 4, beta.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{3})([0-9]{3})([0-9]{3})(?:([0-9]{3})(B)?)?")));
    const QRegularExpressionMatch m = form.match(body);
    if (!m.hasMatch())
        return std::nullopt;
    Offer offer;
    offer.major = m.captured(1).toInt();
    offer.minor = m.captured(2).toInt();
    offer.bug = m.captured(3).toInt();
    // With nine digits group 4 is empty and the non-release number is 0.
    offer.nonRelease = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    offer.beta = !m.captured(5).isEmpty();
    return offer;
}

} // namespace

std::unique_ptr<UpdateChecker> newUpdateChecker()
{
    return std::make_unique<CheckHandle>();
}

// Anything not made by newUpdateChecker gives nullptr.
std::shared_ptr<theUpdateChecker> checkerOf(UpdateChecker *check)
{
    auto *handle = dynamic_cast<CheckHandle *>(check);
    return handle ? handle->checker : nullptr;
}

} // namespace update

void theUpdateChecker::check(bool)
{
    // Each send makes a new connection; the handlers capture this checker's shared_ptr, which
    // keeps it alive after the handle lets go, and shared_from_this throws std::bad_weak_ptr if no
    // shared_ptr owns the checker.
    xHTTP = update::HttpConnection::make();
    xHTTP->attachContentReceived([self = shared_from_this()](update::HttpConnection &c, const QString &url, int status,
                                                             const QString &content) {
        self->xHTTP_nowaWersja(c, url, status, content);
    });
    xHTTP->attachError([self = shared_from_this()](update::HttpConnection &c, const QString &url,
                                                   update::RequestFailure why,
                                                   const QString &detail) { self->xHTTP_Error(c, url, why, detail); });

    update::Facts facts;
    facts.afterNumbers = prefs::g.afterNumbers;
    facts.afterVariables = prefs::g.afterVariables;
    facts.manyScreens = platform::screens().size() > 1;
    facts.onlyAfterOgonki = prefs::g.onlyAfterOgonki;
    facts.appleSilicon = GEMDOS::isAppleSilicon();
    facts.addNonBreakingSpaces = prefs::g.addNonBreakingSpaces;

    const App &app = theApp();
    const QString path = QStringLiteral("spinacz_versioncheck") +
                         update::versionQuery(facts, prefs::g.modifyPhrases, app.MajorVersion, app.MinorVersion,
                                              app.NonReleaseVersion);
    const QString address = update::baseAddress() + path;
    GEMDOS::DebugLog(QStringLiteral("*** VERSION_CHECK: sending\u2026"), false);
    GEMDOS::DebugLog(QStringLiteral("*** VERSION_CHECK: ") + address, false);
    xHTTP->Send(QStringLiteral("GET"), address, 60);
    GEMDOS::DebugLog(QStringLiteral("*** VERSION_CHECK: sent"), false);
}

void theUpdateChecker::xHTTP_nowaWersja(update::HttpConnection &, const QString &, int status, const QString &content)
{
    // Detaching may drop the last reference to this checker: kept until the end.
    const auto keep = shared_from_this();
    // Any status outside 200..299, for example 304 or 404, is a failure carrying the status's
    // text, and the body is not read.
    if (status < 200 || status > 299)
        failed(update::statusText(status), QString());
    else
        answered(content.trimmed());
    // Runs after the answer or failure has been told, so the keep reference covers the detach.
    letGo();
}

void theUpdateChecker::xHTTP_Error(update::HttpConnection &, const QString &, update::RequestFailure why,
                                   const QString &detail)
{
    const auto keep = shared_from_this();
    failed(update::failureText(why), detail);
    letGo();
}

void theUpdateChecker::answered(const QString &body)
{
    using update::plain;
    const std::optional<update::Offer> offer = update::readOffer(body);
    if (!offer) {
        // The journal shows at most the first 40 characters of a malformed body, in quotes.
        failed(update::failureText(update::RequestFailure::Unreadable), QStringLiteral("\"%1\"").arg(body.left(40)));
        return;
    }
    GEMDOS::DebugLog(QStringLiteral("nowaWersja: Dostępna jest wersja ") + plain(offer->major) + u'.' +
                         plain(offer->minor) + u'.' + plain(offer->bug) + u'.' + plain(offer->nonRelease),
                     false);

    App &app = theApp();
    const update::Offer running{app.MajorVersion, app.MinorVersion, app.BugVersion, app.NonReleaseVersion, false};
    GEMDOS::DebugLog(QStringLiteral("nowaWersja: Aktualna wersja to ") + plain(app.MajorVersion) + u'.' +
                         plain(app.MinorVersion) + u'.' + plain(app.BugVersion) + u'.' + plain(app.NonReleaseVersion),
                     false);

    if (running.fields() < offer->fields()) {
        app.nowaWersjaKomunikat = QStringLiteral("W witrynie ") + update::webHost() +
                                  QStringLiteral(" dostępny jest Spinacz riraza ") + plain(offer->major) + u'.' +
                                  plain(offer->minor) + u'.' + plain(offer->bug) + QStringLiteral(" (") +
                                  plain(offer->nonRelease) + u')';
        if (offer->beta)
            app.nowaWersjaKomunikat += QStringLiteral(" BETA");
        if (snd) {
            // The shell's sound plays at volume 40, and the sound from snd_nowa plays as well,
            // after the window or the notice.
            snd->setVolume(40);
            update::playSound(*snd);
        }
        // For the user's check offerNewVersion clears this flag again straight away, so after such
        // a check it ends cleared.
        App::jestNowaWersja = true;
        if (offer->beta)
            app.jestNowaWersjaBeta = true;
        if (ręcznik) {
            Show(winNowaWersja::instance());
            winNowaWersja::instance()->offerNewVersion(app.nowaWersjaKomunikat, offer->beta);
        } else {
            app.newVersionFound();
        }
        if (const std::shared_ptr<Sound> sound = snd_nowa())
            update::playSound(*sound);
    } else {
        GEMDOS::DebugLog(QStringLiteral("nowaWersja: Nie ma nowszej wersji\u2026"), false);
        // An automatic check that finds nothing newer only writes the journal.
        if (ręcznik) {
            Show(winNowaWersja::instance());
            winNowaWersja::instance()->tellNewest(QStringLiteral("W witrynie ") + update::webHost() +
                                                  QStringLiteral(" nie ma dostępnej nowszej wersji tej aplikacji."));
        }
    }
}

void theUpdateChecker::failed(const QString &reason, const QString &detail)
{
    GEMDOS::DebugLog(QStringLiteral("nowaWersja: Nie udało się sprawdzić numeru aktualnie dostępnej wersji. ") +
                         reason + (detail.isEmpty() ? QString() : QStringLiteral(" [") + detail + u']'),
                     false);
    // Failures of automatic checks reach only the journal.
    if (ręcznik) {
        Show(winNowaWersja::instance());
        winNowaWersja::instance()->tellFailure(reason);
    }
}

void theUpdateChecker::abandon()
{
    GEMDOS::DebugLog(QStringLiteral("*** VERSION_CHECK: given up for the user's check"), false);
    // The request under way is dropped and letGo then detaches both handlers, so once detached
    // neither handler reaches this checker.
    if (xHTTP)
        xHTTP->abandon();
    letGo();
}

void theUpdateChecker::letGo()
{
    GEMDOS::DebugLog(QStringLiteral("Usuwam handler\u2026"), false);
    if (xHTTP) {
        // Detaching releases the lambdas and with them their references to this checker; a caller
        // still using it must hold its own, as the two handlers do with keep.
        xHTTP->detachContentReceived();
        xHTTP->detachError();
    }
    GEMDOS::DebugLog(QStringLiteral("Done."), false);
}
