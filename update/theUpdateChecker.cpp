#include "theUpdateChecker.h"

#include "app/App.h"
#include "app/Pictures.h"
#include "app/ShellWindows.h"
#include "platform/Screens.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"
#include "update/winNowaWersja.h"

#include <limits>

namespace update {

std::function<void(Sound &)> playSound = [](Sound &sound) { sound.play(); };

int flagValue(const Facts &f)
{
    return (f.afterNumbers ? 1 : 0) + (f.afterVariables ? 2 : 0) + (f.manyScreens ? 4 : 0) +
           (f.onlyAfterOgonki ? 8 : 0) + (f.appleSilicon ? 16 : 0) + (f.addNonBreakingSpaces ? 32 : 0);
}

QChar flagCharacter(int v)
{
    int code = v < 26 ? 65 + v : 71 + v;
    if (code >= 123)
        code -= 75;
    if (code == 59)
        code = 95;
    return code >= 48 && code <= 122 ? QChar(code) : QChar(u'0');
}

QString versionQuery(const Facts &facts, bool modifyPhrases, int major, int minor, int nonRelease)
{
    QString q = QStringLiteral("?0");
    q += flagCharacter(flagValue(facts));
    if (modifyPhrases)
        q += u'M';
    q += QString::number(major);
    q += QChar(65 + minor);
    q += QString::number(nonRelease);
    return q;
}

std::int64_t readNumber(const QString &text)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t n = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        const int digit = c.unicode() - u'0';
        n = n > (kMax - digit) / 10 ? kMax : n * 10 + digit;
    }
    return n;
}

std::int64_t versionNumber(std::int64_t major, std::int64_t minor, std::int64_t bug, std::int64_t nonRelease)
{
    QString s;
    for (const std::int64_t v : {major, minor, bug, nonRelease})
        s += QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0'));
    return readNumber(s);
}

namespace {

// The shell's current check: the checker itself is shared with its
// connection's handler, so an earlier check still gets its answer.
class CheckHandle : public UpdateChecker {
public:
    std::shared_ptr<theUpdateChecker> checker = std::make_shared<theUpdateChecker>();
    void check(bool flag) override
    {
        checker->snd = snd;
        checker->ręcznik = ręcznik;
        checker->check(flag);
    }
};

QString plain(std::int64_t v)
{
    return QString::number(v);
}

} // namespace

std::unique_ptr<UpdateChecker> newUpdateChecker()
{
    return std::make_unique<CheckHandle>();
}

std::shared_ptr<theUpdateChecker> checkerOf(UpdateChecker *check)
{
    auto *handle = dynamic_cast<CheckHandle *>(check);
    return handle ? handle->checker : nullptr;
}

} // namespace update

void theUpdateChecker::check(bool)
{
    xHTTP = std::make_shared<update::HttpConnection>();
    xHTTP->attachContentReceived(
        [self = shared_from_this()](update::HttpConnection &c, const QString &url, int status, const QString &content) {
            self->xHTTP_nowaWersja(c, url, status, content);
        });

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

void theUpdateChecker::xHTTP_nowaWersja(update::HttpConnection &, const QString &, int, const QString &content)
{
    using update::plain;
    QString body = content.trimmed();
    const bool isBeta = body.endsWith(u'B');
    const QList<uint> chars = body.toUcs4();
    std::int64_t a = 0, b = 0, c = 0, d = 0;
    if (chars.size() == 9 || chars.size() == 12 || chars.size() == 13) {
        const auto field = [&](qsizetype from) {
            const qsizetype n = std::min<qsizetype>(3, std::max<qsizetype>(0, chars.size() - from));
            return update::readNumber(QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()) + from, n));
        };
        a = field(0);
        b = field(3);
        c = field(6);
        d = field(9);
        GEMDOS::DebugLog(QStringLiteral("nowaWersja: Dostępna jest wersja ") + plain(a) + u'.' + plain(b) + u'.' +
                             plain(c) + u'.' + plain(d),
                         false);
    } else {
        GEMDOS::DebugLog(QStringLiteral("nowaWersja: Nie udało się sprawdzić numeru aktualnie dostępnej wersji"), false);
        body = QStringLiteral("0");
    }

    App &app = theApp();
    const std::int64_t running = update::versionNumber(app.MajorVersion, app.MinorVersion, app.BugVersion,
                                                       app.NonReleaseVersion);
    const std::int64_t offered = update::readNumber(body);
    GEMDOS::DebugLog(QStringLiteral("nowaWersja: Aktualna wersja to ") + plain(app.MajorVersion) + u'.' +
                         plain(app.MinorVersion) + u'.' + plain(app.BugVersion) + u'.' + plain(app.NonReleaseVersion),
                     false);

    if (running < offered) {
        app.nowaWersjaKomunikat = QStringLiteral("W witrynie ") + update::webHost() +
                                  QStringLiteral(" dostępny jest Spinacz riraza ") + plain(a) + u'.' + plain(b) +
                                  u'.' + plain(c) + QStringLiteral(" (") + plain(d) + u')';
        if (isBeta)
            app.nowaWersjaKomunikat += QStringLiteral(" BETA");
        if (snd) {
            snd->setVolume(40);
            update::playSound(*snd);
        }
        App::jestNowaWersja = true;
        if (isBeta)
            app.jestNowaWersjaBeta = true;
        if (ręcznik) {
            Show(winNowaWersja::instance());
            winNowaWersja::instance()->lbInfo().setText(app.nowaWersjaKomunikat);
            winNowaWersja::instance()->lbInfoBeta().setVisible(isBeta);
        }
        if (const std::shared_ptr<Sound> sound = snd_nowa())
            update::playSound(*sound);
    } else {
        GEMDOS::DebugLog(QStringLiteral("nowaWersja: Nie ma nowszej wersji\u2026"), false);
        if (ręcznik) {
            winNowaWersja *w = winNowaWersja::instance();
            Show(w);
            w->mode = 1;
            w->lbMain().setText(QStringLiteral("Używasz najnowszej dostępnej wersji Rovoveri riraza"));
            w->lbInfo().setText(QStringLiteral("W witrynie ") + update::webHost() +
                                QStringLiteral(" nie ma dostępnej nowszej wersji tej aplikacji."));
            w->labMore().setVisible(false);
            w->odśwież();
        }
    }

    GEMDOS::DebugLog(QStringLiteral("Usuwam handler\u2026"), false);
    // Detaching drops the handler, which may hold the last reference to this
    // checker: kept until the end.
    const auto keep = shared_from_this();
    if (xHTTP)
        xHTTP->detachContentReceived();
    GEMDOS::DebugLog(QStringLiteral("Done."), false);
}
