// The version request and its answer.
#include "update_support.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTimer>

#include <optional>
#include <type_traits>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

using update::Facts;

// A connection exists only owned by a shared pointer (HttpConnection::make),
// which its request needs to end: no other way to make one compiles.
static_assert(!std::is_default_constructible_v<update::HttpConnection>);
// Together with the assert above, this fails the build, rather than a test, if the connection type
// ever gains a default or a copy constructor.
static_assert(!std::is_copy_constructible_v<update::HttpConnection>);

// A socket's error before the host is reached says at once why: the name
// not found, the connection refused, or no route or no network to it as
// the system tells it (ENETUNREACH and EHOSTUNREACH come as a network
// error, EADDRNOTAVAIL, no address of this machine to reach it from, as an
// unknown one), never as a server that does not answer. Once the host is
// reached, an error is no answer; a refusal of TLS is told as such.
TEST(RequestFailures, SocketErrorsTellWhyTheRequestEnded)
{
    using update::RequestFailure;
    using E = QAbstractSocket;
    // Each row gives the socket's error, whether the host had been reached, whether the request
    // went over TLS, and the failure it must be told as. The TLS flag decides before the reached
    // flag: the last row, NetworkError with the host unreached, is NotSecure, not Unreachable.
    const struct {
        QAbstractSocket::SocketError error;
        bool reached;
        bool tls;
        RequestFailure why;
    } cases[] = {
        {E::HostNotFoundError, false, false, RequestFailure::Unreachable},
        {E::ConnectionRefusedError, false, false, RequestFailure::Unreachable},
        {E::NetworkError, false, false, RequestFailure::Unreachable},
        {E::UnknownSocketError, false, false, RequestFailure::Unreachable},
        {E::SocketAddressNotAvailableError, false, false, RequestFailure::Unreachable},
        {E::SocketTimeoutError, false, false, RequestFailure::NoAnswer},
        {E::NetworkError, true, false, RequestFailure::NoAnswer},
        {E::UnknownSocketError, true, false, RequestFailure::NoAnswer},
        {E::SslHandshakeFailedError, true, true, RequestFailure::NotSecure},
        {E::NetworkError, false, true, RequestFailure::NotSecure},
    };
    // The streamed text names the error and both flags, so a failing row can be told from the
    // others sharing its error.
    for (const auto &c : cases)
        EXPECT_EQ(update::failureOfSocketError(c.error, c.reached, c.tls), c.why)
            << c.error << " reached " << c.reached << " tls " << c.tls;
    // This exact text is also what the failed-request test below expects to see in the window for
    // a refused connection or an unknown name.
    EXPECT_EQ(update::failureText(RequestFailure::Unreachable).toStdString(),
              "Nie można połączyć się z serwerem: brak sieci albo nieznany adres.");
}

// A request can go only where an interface of this machine is up that
// leads there: the loopback for a loopback address, another interface with
// an address of the peer's protocol for any other. Nothing known of the
// interfaces, or no address yet, stops nothing.
TEST(RequestFailures, OnlyAnInterfaceUpCarriesARequest)
{
    using update::InterfaceState;
    // Each state gives whether the interface is up, whether it is the loopback, and its addresses,
    // in that order.
    const InterfaceState loUp{true, true, {QHostAddress(QHostAddress::LocalHost)}};
    const InterfaceState loDown{false, true, {QHostAddress(QHostAddress::LocalHost)}};
    const InterfaceState ethV4{true, false, {QHostAddress(QStringLiteral("192.0.2.5"))}};
    const InterfaceState ethV6{true, false, {QHostAddress(QStringLiteral("2001:db8::5"))}};
    const InterfaceState ethDown{false, false, {QHostAddress(QStringLiteral("192.0.2.5"))}};
    const QHostAddress loopback4(QHostAddress::LocalHost), loopback6(QHostAddress::LocalHostIPv6);
    const QHostAddress far4(QStringLiteral("198.51.100.7")), far6(QStringLiteral("2001:db8::7"));
    // Each row gives the interfaces seen, the peer asked for and whether the request may go. An
    // empty list, or a null peer address, always lets it go.
    const struct {
        const char *what;
        std::vector<InterfaceState> interfaces;
        QHostAddress peer;
        bool carried;
    } cases[] = {
        {"loopback up", {loUp, ethDown}, loopback4, true},
        {"loopback up, IPv6", {loUp}, loopback6, true},
        {"loopback down", {loDown, ethV4}, loopback4, false},
        {"network up", {loUp, ethV4}, far4, true},
        {"network down", {loUp, ethDown}, far4, false},
        {"only the loopback", {loUp}, far4, false},
        {"only the other protocol", {loUp, ethV6}, far4, false},
        {"IPv6 network", {loDown, ethV6}, far6, true},
        {"nothing known", {}, far4, true},
        {"no address yet", {loDown}, QHostAddress(), true},
    };
    // The row's label goes with a failure, so the case that broke is named.
    for (const auto &c : cases)
        EXPECT_EQ(update::interfacesCarry(c.interfaces, c.peer), c.carried) << c.what;
}

// The rows show the query's shape: "?0", one flag character for the six facts, "M" when modify is
// set, the major number in decimals, the minor number as a flag character, then the non-release
// number in decimals. Each fact adds its own power of two to the flag value: the first 1 (B), then
// 2 (C), 4 (E), 8 (I), 16 (Q) and 32 (g). All six give 63, which is '_'. Minor 5 is 'F', and
// 10.0.0 gives "?0A10A0".
TEST(VersionRequest, QueryForSettingsAndVersions)
{
    // Field order follows the arguments of versionQuery, so a row reads as the call it checks.
    struct Case {
        Facts facts;
        bool modify;
        int major, minor, nonRelease;
        const char *query;
    } cases[] = {
        {{}, false, 2, 5, 38, "?0A2F38"},
        {{}, true, 2, 5, 38, "?0AM2F38"},
        {{true, false, false, false, false, false}, false, 2, 5, 38, "?0B2F38"},
        {{false, true, false, false, false, false}, false, 2, 5, 38, "?0C2F38"},
        {{false, false, true, false, false, false}, false, 2, 5, 38, "?0E2F38"},
        {{false, false, false, true, false, false}, false, 2, 5, 38, "?0I2F38"},
        {{false, false, false, false, true, false}, false, 2, 5, 38, "?0Q2F38"},
        {{false, false, false, false, false, true}, false, 2, 5, 38, "?0g2F38"},
        {{true, true, true, true, true, true}, true, 2, 5, 38, "?0_M2F38"},
        {{}, false, 10, 0, 0, "?0A10A0"},
    };
    // The expected query is converted from Latin-1, since the flag characters are all ASCII.
    for (const Case &c : cases)
        EXPECT_EQ(update::versionQuery(c.facts, c.modify, c.major, c.minor, c.nonRelease), QString::fromLatin1(c.query))
            << c.query;
}

// The alphabet runs 0–25 to A–Z, 26–51 to a–z, 52–61 to 0–9, then 62 to ':' and 63 to '_'.
TEST(VersionRequest, FlagCharacters)
{
    // These are the first and last value of each run, where an off-by-one slip would show.
    const std::pair<int, char> cases[] = {{0, 'A'},  {25, 'Z'}, {26, 'a'}, {51, 'z'},
                                          {52, '0'}, {61, '9'}, {62, ':'}, {63, '_'}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(update::flagCharacter(value), QChar(expected)) << value;
    // Every value from 0 to 63 must give a different character, or two flag sets would produce the
    // same query.
    QSet<QChar> seen;
    for (int v = 0; v < 64; ++v)
        seen.insert(update::flagCharacter(v));
    EXPECT_EQ(seen.size(), 64);
}

// The answer handler on a body, for a check nobody asked for.
class AnswerTest : public UpdateTest {
protected:
    // Calls the answer handler directly with a status of 200 and an empty address, so no server or
    // socket is involved. Each call makes a fresh checker, so anything that carries over from one
    // answer to the next lives in the application, not in the checker.
    void answer(const QString &body, bool asked = false)
    {
        // The flag set next is false unless the test passes asked, as the fixture's comment says.
        auto checker = std::make_shared<theUpdateChecker>();
        checker->ręcznik = asked;
        // The connection has to come from make, since the asserts at the top rule out other
        // construction; the handler is given this connection.
        checker->xHTTP = update::HttpConnection::make();
        checker->xHTTP_nowaWersja(*checker->xHTTP, QString(), 200, body);
    }
};

// Newest stands for an answer no newer than the running version. Failure stands for an answer that
// could not be used.
enum class Outcome { Newer, Newest, Failure };

// Every reply of the server, by its status and body, through the real
// request: first as the start-up check, which tells only the journal, then
// as the Help menu's, which answers in the window.
TEST_F(UpdateTest, RepliesByStatusAndBody)
{
    // These two reasons are shared by several rows below, so they are named once.
    const QString unreadable = QStringLiteral("Odpowiedź serwera jest nieczytelna.");
    const QString tooLarge = QStringLiteral("Odpowiedź serwera jest za duża.");
    // told holds the version text appended to the announcement for Newer, or the reason expected
    // in the journal and in the window for Failure.
    struct Case {
        int status;
        QByteArray body;
        Outcome outcome;
        QString told; // the version announced, or the reason of a failure
        // Only a body ending in an upper-case B sets beta, so every other row leaves it false.
        bool beta = false;
    } cases[] = {
        {200, "002005000039", Outcome::Newer, "2.5.0 (39)"},
        {200, "002006000001B", Outcome::Newer, "2.6.0 (1) BETA", true},
        {200, " 002006000001\r\n", Outcome::Newer, "2.6.0 (1)"},
        {201, "002006000000", Outcome::Newer, "2.6.0 (0)"},
        {200, "002005001", Outcome::Newer, "2.5.1 (0)"},
        {200, "002005000038", Outcome::Newest, {}},
        {200, "002005000", Outcome::Newest, {}},
        {200, "001999999999", Outcome::Newest, {}},
        {200, "0010000000000", Outcome::Failure, unreadable},
        {200, "abc", Outcome::Failure, unreadable},
        {200, "002006x00001", Outcome::Failure, unreadable},
        {200, "+02006000000", Outcome::Failure, unreadable},
        {200, "002006000001b", Outcome::Failure, unreadable},
        {200, "002006000001B\n002006000001", Outcome::Failure, unreadable},
        {200, QStringLiteral("٠٠٢٠٠٦٠٠٠٠٠١").toUtf8(), Outcome::Failure, unreadable},
        {200, "", Outcome::Failure, unreadable},
        {204, "", Outcome::Failure, unreadable},
        {200, "002006000000" + QByteArray(100 * 1024, ' '), Outcome::Failure, tooLarge},
        {404, "002006000000", Outcome::Failure, "Serwer zgłosił błąd (HTTP 404)."},
        {400, "002006000000", Outcome::Failure, "Serwer zgłosił błąd (HTTP 400)."},
        {500, "<html><body>Internal error</body></html>", Outcome::Failure, "Serwer zgłosił błąd (HTTP 500)."},
    };
    // The announcement is this prefix followed by told. With a body of "002005000039" it ends in
    // "2.5.0 (39)".
    const QString announcement = QStringLiteral("W witrynie 127.0.0.1 dostępny jest Spinacz riraza ");
    // The rows show the body's reading. Twelve digits are major, minor, patch and build in
    // three-digit groups; nine digits leave the build at 0. Surrounding white space is dropped,
    // and a trailing B marks a beta. A body equal to 2.5.0 build 38, or older, is not newer. Any
    // other length, character, digit script or added line is unreadable. So is an empty 204. A
    // body padded past 100 KiB is too large, and a status outside the 2xx range is reported with
    // its code.
    for (const Case &c : cases) {
        // The trace shows only the first 20 bytes of the body, because one row carries a 100 KiB
        // body.
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.left(20).toStdString());
        server.status = c.status;
        server.body = c.body;
        // Every flag, the announcement, the sound counter and the journal are cleared, so each
        // row's checks see only its own reply.
        App::jestNowaWersja = false;
        app.jestNowaWersjaBeta = false;
        app.nowaWersjaKomunikat.clear();
        plays = 0;
        GEMDOS::clearJournalForTesting();

        // The start-up check comes first. It must open no window, whatever the reply.
        const auto automatic = runCheck(false);
        EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
        EXPECT_EQ(App::jestNowaWersja, c.outcome == Outcome::Newer);
        EXPECT_EQ(app.jestNowaWersjaBeta, c.beta);
        EXPECT_EQ(app.nowaWersjaKomunikat, c.outcome == Outcome::Newer ? announcement + c.told : QString());
        // The sound plays once, and only for a newer version.
        EXPECT_EQ(plays, c.outcome == Outcome::Newer ? 1 : 0);
        // Failures are found by their journal prefix. Exactly one such line must exist for a
        // failed row, and none for any other row.
        const QStringList failures = journal().filter(QStringLiteral("nowaWersja: Nie udało się"));
        if (c.outcome == Outcome::Failure)
            EXPECT_TRUE(failures.size() == 1 &&
                        failures.at(0).startsWith(
                            QStringLiteral("nowaWersja: Nie udało się sprawdzić numeru aktualnie dostępnej wersji. ") +
                            c.told))
                << failures.join(u'|').toStdString();
        else
            EXPECT_TRUE(failures.isEmpty());
        // Both checks end the journal with "Done.", on success and on failure alike.
        EXPECT_EQ(journal().constLast(), QStringLiteral("Done."));
        // Once the check has ended, neither handler stays attached to the connection.
        EXPECT_FALSE(automatic->xHTTP->isContentReceivedAttached() || automatic->xHTTP->isErrorAttached());

        // The same body is now asked for from the Help menu, and this check must open a visible
        // window.
        winNowaWersja *w = askedCheck(c.body);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        // The asked check replaced the one held by App::myUpdateChecker, so its connection is
        // looked up there again.
        const auto checker = update::checkerOf(App::myUpdateChecker.get());
        EXPECT_FALSE(checker->xHTTP->isContentReceivedAttached() || checker->xHTTP->isErrorAttached());
        switch (c.outcome) {
        case Outcome::Newer:
            // Mode 0 is the offer. It shows the update and cancel buttons and the link, but not
            // the close button.
            EXPECT_EQ(w->mode, 0);
            EXPECT_EQ(w->lbInfo()->Text(), announcement + c.told);
            EXPECT_EQ(w->lbInfoBeta()->Visible(), c.beta);
            EXPECT_TRUE(w->pbUpdate()->Visible() && w->pbCancel()->Visible() && w->labMore()->Visible());
            EXPECT_FALSE(w->pbClose()->Visible());
            break;
        case Outcome::Newest:
            // Mode 1 serves both the newest-version answer and a failure; only the headline text
            // tells them apart.
            EXPECT_EQ(w->mode, 1);
            EXPECT_EQ(w->lbMain()->Text(), QStringLiteral("Używasz najnowszej dostępnej wersji Rovoveri riraza"));
            break;
        case Outcome::Failure:
            EXPECT_EQ(w->mode, 1);
            EXPECT_EQ(w->lbMain()->Text(), QStringLiteral("Nie udało się sprawdzić, czy jest nowa wersja"));
            EXPECT_EQ(w->lbInfo()->Text(), c.told);
            EXPECT_FALSE(w->labMore()->Visible() || w->lbInfoBeta()->Visible());
            // A failed check must not leave a newer version recorded.
            EXPECT_FALSE(App::jestNowaWersja);
            break;
        }
        // Every outcome but an offer leaves only the close button, and that button is enabled.
        if (c.outcome != Outcome::Newer) {
            EXPECT_FALSE(w->pbUpdate()->Visible() || w->pbCancel()->Visible());
            EXPECT_TRUE(w->pbClose()->Visible() && w->pbClose()->Enabled());
        }
        // The window is closed because an asked check that finds one open reuses it, as a later
        // test shows. Without this, each row would inherit the window from the row before.
        w->close();
    }
}

// The first answer sets the beta flag. The second, non-beta, answer replaces the announcement but
// leaves the flag set.
TEST_F(AnswerTest, BetaFlagStaysOnceSet)
{
    answer(QStringLiteral("002006000001B"));
    answer(QStringLiteral("002007000001"));
    EXPECT_TRUE(app.jestNowaWersjaBeta);
    EXPECT_FALSE(app.nowaWersjaKomunikat.endsWith(QStringLiteral("BETA")));
}

TEST_F(UpdateTest, RequestGoesToServerWithJournalLines)
{
    // afterNumbers gives the flag value 1, which is 'B', and modifyPhrases adds 'M', so the query
    // becomes "?0BM2F38".
    prefs::g.modifyPhrases = true;
    prefs::g.afterNumbers = true;
    server.body = "002005000038";
    runCheck(false);
    // A single request reaches the server, and its target is the path joined with that query.
    ASSERT_EQ(server.targets.size(), 1);
    EXPECT_EQ(server.targets.at(0), QStringLiteral("/spinacz_versioncheck?0BM2F38"));
    const QStringList lines = journal();
    ASSERT_GE(lines.size(), 3);
    // The three journal lines come in this order. The second holds the full address, made of the
    // server's base and the path without its leading slash.
    EXPECT_EQ(lines.at(0), QStringLiteral("*** VERSION_CHECK: sending\u2026"));
    EXPECT_EQ(lines.at(1), QStringLiteral("*** VERSION_CHECK: ") + server.base().toString() +
                               QStringLiteral("spinacz_versioncheck?0BM2F38"));
    EXPECT_EQ(lines.at(2), QStringLiteral("*** VERSION_CHECK: sent"));
}

// The body ends with a newline, and that newline is dropped before the version is read.
TEST_F(UpdateTest, NewerVersionRecordedOnceAndSoundPlaysOnceWithoutWindow)
{
    server.body = "002006000000\n";
    auto check = update::newUpdateChecker();
    check->check(true);
    // The checker is taken out before its owner is released, so the test can still wait on it.
    auto checker = update::checkerOf(check.get());
    // Replaced before its answer came: the earlier check still handles it.
    check.reset();
    waitUntilDone(*checker);
    EXPECT_TRUE(App::jestNowaWersja);
    EXPECT_FALSE(app.jestNowaWersjaBeta);
    // The announcement ends with the version read from the body, "2.6.0 (0)".
    EXPECT_TRUE(app.nowaWersjaKomunikat.endsWith(QStringLiteral(" 2.6.0 (0)")));
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
    EXPECT_EQ(journal().constLast(), QStringLiteral("Done."));
    EXPECT_FALSE(checker->xHTTP->isContentReceivedAttached() || checker->xHTTP->isErrorAttached());
}

// An answer equal to the running version records nothing, plays no sound and opens no window.
TEST_F(UpdateTest, SameVersionSetsNothing)
{
    server.body = "002005000038";
    runCheck(false);
    EXPECT_FALSE(App::jestNowaWersja);
    EXPECT_TRUE(app.nowaWersjaKomunikat.isEmpty());
    EXPECT_EQ(plays, 0);
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
}

// An asked check finding no newer version opens the window in mode 1, with only an enabled close
// button.
TEST_F(UpdateTest, AskedCheckWithoutNewerVersionShowsModeOne)
{
    winNowaWersja *w = askedCheck("002005000038");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->mode, 1);
    EXPECT_EQ(w->lbMain()->Text(), QStringLiteral("Używasz najnowszej dostępnej wersji Rovoveri riraza"));
    EXPECT_EQ(w->lbInfo()->Text(),
              QStringLiteral("W witrynie 127.0.0.1 nie ma dostępnej nowszej wersji tej aplikacji."));
    EXPECT_FALSE(w->labMore()->Visible());
    EXPECT_FALSE(w->pbUpdate()->Visible());
    EXPECT_FALSE(w->pbCancel()->Visible());
    EXPECT_TRUE(w->pbClose()->Visible() && w->pbClose()->Enabled());
    // The close button sits at this fixed position in mode 1.
    EXPECT_EQ(QPoint(w->pbClose()->Left(), w->pbClose()->Top()), QPoint(544, 174));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Spinacz riraza \u2014 uaktualnienia"));
}

// A beta that is newer is offered in mode 0, and the beta notice is shown.
TEST_F(UpdateTest, AskedCheckWithNewerBetaOffersIt)
{
    winNowaWersja *w = askedCheck("002006000001B");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mode, 0);
    EXPECT_EQ(w->lbInfo()->Text(), app.nowaWersjaKomunikat);
    EXPECT_TRUE(w->lbInfoBeta()->Visible());
    EXPECT_TRUE(w->pbUpdate()->Visible());
    EXPECT_FALSE(w->pbClose()->Visible());
    // The window's opening has taken the news.
    EXPECT_FALSE(App::jestNowaWersja);
    // The sound plays on an asked check too, once.
    EXPECT_EQ(plays, 1);
}

// Whether every name server the resolver asks is on this machine.
bool resolverStaysOnThisMachine()
{
    // Returns false when the file cannot be read, so the lookup test is skipped there.
    QFile conf(QStringLiteral("/etc/resolv.conf"));
    if (!conf.open(QIODevice::ReadOnly))
        return false;
    bool any = false;
    for (const QByteArray &line : conf.readAll().split('\n')) {
        // simplified turns tabs and runs of spaces into single spaces, so splitting on one space
        // gives the words.
        const QList<QByteArray> words = line.simplified().split(' ');
        // value(0) gives an empty array for an empty line, so blank lines are skipped like any
        // other.
        if (words.value(0) != "nameserver")
            continue;
        any = true;
        // A nameserver line with no address gives a null address, which is not loopback, so the
        // answer is false.
        if (!QHostAddress(QString::fromLatin1(words.value(1))).isLoopback())
            return false;
    }
    // A file with no nameserver line answers false as well.
    return any;
}

TEST_F(UpdateTest, FailedRequestsAreToldOnlyToTheUserWhoAsked)
{
    // A 300 ms deadline keeps the time-out case short.
    update::setTimeoutForTesting(300);
    // The check at the end of the test proves that no request ever reached this second server.
    LocalServer elsewhere; // another server: a redirect there is not followed
    elsewhere.body = "002006000000";
    const QString unreachable = QStringLiteral("Nie można połączyć się z serwerem: brak sieci albo nieznany adres.");
    struct Case {
        const char *what;
        std::function<void()> arrange;
        QString reason;
    } cases[] = {
        {"redirect elsewhere", [&] { server.redirectTo = elsewhere.base().toString() + QStringLiteral("x"); },
         QStringLiteral("Serwer przekierował zapytanie pod inny adres, a program go tam nie wysyła.")},
        {"time-out", [&] { server.silent = true; }, QStringLiteral("Serwer nie odpowiada.")},
        {"refused", [&] { server.server->close(); }, unreachable},
    };
    // The rows are copied into a vector so that the lookup case can be appended only where it may
    // run.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // A name of the reserved .invalid domain is found nowhere; looked up
    // only where the resolver asks no server off this machine.
    if (resolverStaysOnThisMachine())
        all.push_back({"name not found",
                       [] { update::setBaseAddressForTesting(QUrl(QStringLiteral("http://spinacz.invalid:1"))); },
                       unreachable});
    for (const Case &c : all) {
        SCOPED_TRACE(c.what);
        GEMDOS::clearJournalForTesting();
        server.body = "002006000000";
        // The body is set again before each row, so the asked check would see the same newer
        // version if the request ever went through.
        c.arrange();

        auto automatic = runCheck(false);
        EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
        // value(0) gives an empty string when no failure line exists, so the check fails rather
        // than throwing.
        EXPECT_TRUE(journal().filter(QStringLiteral("nowaWersja: Nie udało się")).value(0).contains(c.reason));
        EXPECT_EQ(journal().constLast(), QStringLiteral("Done."));
        EXPECT_FALSE(automatic->xHTTP->isContentReceivedAttached() || automatic->xHTTP->isErrorAttached());

        // The same failure must now reach the user who asked, in the window, with its reason.
        winNowaWersja *w = askedCheck(server.body);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->lbMain()->Text(), QStringLiteral("Nie udało się sprawdzić, czy jest nowa wersja"));
        EXPECT_EQ(w->lbInfo()->Text(), c.reason);
        EXPECT_TRUE(w->pbClose()->Visible() && !w->pbUpdate()->Visible());
        EXPECT_FALSE(App::jestNowaWersja);
        EXPECT_EQ(plays, 0);
        w->close();
    }
    // Not even the redirect row sent anything to the other server.
    EXPECT_TRUE(elsewhere.targets.isEmpty());
}

// A server that does not answer is waited for while the network lasts; the
// loopback taken down meanwhile (a connection attempt over it is never told
// so) ends the request within a second or two as unreachable, not at the
// deadline as a server that does not answer.
TEST_F(UpdateTest, ARequestEndsAtOnceWhenTheNetworkGoes)
{
    // The server accepts the connection but never answers.
    server.silent = true;
    bool networkUp = true;
    // The hook reads networkUp by reference each time the interfaces are polled, so clearing the
    // flag below takes the loopback down for the request.
    update::setInterfacesForTesting([&networkUp] {
        return std::vector<update::InterfaceState>{{networkUp, true, {QHostAddress(QHostAddress::LocalHost)}}};
    });
    // A bare connection is used with no checker, so the failure is read from its own error
    // handler.
    const auto connection = update::HttpConnection::make();
    std::optional<update::RequestFailure> why;
    connection->attachError([&why](update::HttpConnection &, const QString &, update::RequestFailure w,
                                   const QString &) { why = w; });
    // The request goes to the silent server over the loopback.
    connection->Send(QStringLiteral("GET"), update::baseAddress() + QStringLiteral("v"), 60);
    // After 1.5 s with the network up, nothing has failed and the request is still waiting.
    QTest::qWait(1500);
    EXPECT_FALSE(why.has_value());
    EXPECT_TRUE(connection->isBusy());

    // From here on the only interface is down, and the request must notice this by itself.
    networkUp = false;
    QElapsedTimer taken;
    taken.start();
    // The failure must arrive within 5 s, though up to 10 s are allowed, and it must be
    // Unreachable.
    EXPECT_TRUE(QTest::qWaitFor([&] { return why.has_value(); }, 10000));
    EXPECT_LT(taken.elapsed(), 5000);
    EXPECT_EQ(why, update::RequestFailure::Unreachable);
    // The hook is cleared so that later tests see the machine's real interfaces.
    update::setInterfacesForTesting({});
}

TEST_F(UpdateTest, RedirectOnSameServerIsFollowed)
{
    // This redirect points to the same server, so it is followed. The second target recorded is
    // the redirected path.
    server.redirectTo = server.base().toString() + QStringLiteral("again");
    server.body = "002006000000";
    runCheck(false);
    // value(1) gives an empty string if no second request came, so the check fails cleanly.
    EXPECT_EQ(server.targets.value(1), QStringLiteral("/again"));
    EXPECT_TRUE(App::jestNowaWersja);
}

// A certificate and key for 127.0.0.1, signed by themselves, made afresh.
std::pair<QSslCertificate, QSslKey> selfSignedLocalCertificate()
{
    // A P-256 elliptic-curve key, made anew on every call.
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *x = X509_new();
    // Version field 2 means an X.509 v3 certificate, which is needed for the extensions below.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from an hour before now to an hour after, which covers a small clock offset while the
    // test runs.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    // A length of -1 lets OpenSSL take the string's length up to its terminator.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    // The issuer is the subject itself, which makes the certificate self-signed.
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject in the extension context.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const std::pair<int, const char *> extensions[] = {{NID_subject_alt_name, "IP:127.0.0.1"},
                                                       {NID_basic_constraints, "critical,CA:TRUE"}};
    for (const auto &[nid, value] : extensions) {
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // X509_add_ext keeps its own copy, so the extension made here is freed straight after.
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signed last, once every field and extension is in place, because a later change would void
    // the signature.
    X509_sign(x, key, EVP_sha256());
    // Writes into a memory BIO and copies its bytes into a QByteArray. The copy must happen before
    // BIO_free, because data points into the BIO.
    const auto pem = [](auto write) {
        BIO *bio = BIO_new(BIO_s_mem());
        write(bio);
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray out(data, size);
        BIO_free(bio);
        return out;
    };
    const QByteArray certificate = pem([x](BIO *b) { PEM_write_bio_X509(b, x); });
    const QByteArray privateKey = pem([key](BIO *b) {
        // No cipher is given, so the key is written unencrypted and QSslKey can read it without a
        // pass phrase.
        PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    // The OpenSSL objects are freed once their PEM text has been copied. The Qt objects are built
    // from those bytes alone.
    X509_free(x);
    EVP_PKEY_free(key);
    // QSslKey reads PEM by default, and it is told that the key is elliptic-curve.
    return {QSslCertificate(certificate), QSslKey(privateKey, QSsl::Ec)};
}

// The program refuses a server whose certificate nobody vouches for, and the
// user who asked is told so; trusted, the same server's answer counts.
TEST_F(UpdateTest, UntrustedCertificateIsRefusedAndTold)
{
    const auto [certificate, key] = selfSignedLocalCertificate();
    ASSERT_FALSE(certificate.isNull());
    ASSERT_FALSE(key.isNull());
    // The same server is tried twice: first with no extra authority, then with its own certificate
    // added.
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted);
        LocalServer tls(certificate, key);
        tls.body = "002006000000";
        // Both the base address and the extra CA list are set again on each pass, before the check
        // starts.
        update::setBaseAddressForTesting(tls.base());
        update::setExtraCaCertificatesForTesting(trusted ? QList<QSslCertificate>{certificate}
                                                         : QList<QSslCertificate>{});
        App::jestNowaWersja = false;

        // The Help menu action runs directly, and the test waits on the checker that the action
        // put in App::myUpdateChecker.
        app.PomocSprawdźczyjestnowawersja_Action();
        waitUntilDone(*update::checkerOf(App::myUpdateChecker.get()));
        winNowaWersja *w = winNowaWersja::openInstance();
        ASSERT_NE(w, nullptr);
        if (trusted) {
            EXPECT_EQ(w->mode, 0);
            EXPECT_EQ(w->lbInfo()->Text(),
                      QStringLiteral("W witrynie 127.0.0.1 dostępny jest Spinacz riraza 2.6.0 (0)"));
            EXPECT_EQ(tls.targets.size(), 1);
        } else {
            EXPECT_EQ(w->lbMain()->Text(), QStringLiteral("Nie udało się sprawdzić, czy jest nowa wersja"));
            EXPECT_EQ(w->lbInfo()->Text(), QStringLiteral("Połączenie nie jest bezpieczne."));
            // The refused pass records no request target: the handshake ends before any request is
            // sent.
            EXPECT_TRUE(tls.targets.isEmpty());
            EXPECT_EQ(plays, 0);
        }
        w->close();
    }
}

// A window left saying that the newest version is in use offers a newer one
// with its own headline, link and buttons.
TEST_F(UpdateTest, NewerAnswerTurnsAnOpenWindowToTheOffer)
{
    // The first asked check leaves the window in mode 1.
    winNowaWersja *w = askedCheck("002005000038");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->mode, 1);
    // The second check, with a newer body, reuses that same window and turns it to the offer.
    EXPECT_EQ(askedCheck("002006000000"), w);
    EXPECT_EQ(w->mode, 0);
    EXPECT_EQ(w->lbMain()->Text(), QStringLiteral("Dostępna jest nowa wersja Rovoveri riraza!"));
    EXPECT_TRUE(w->labMore()->Visible());
    EXPECT_TRUE(w->pbUpdate()->Visible() && w->pbCancel()->Visible());
    // In the offer the close button is both hidden and disabled.
    EXPECT_FALSE(w->pbClose()->Visible() || w->pbClose()->Enabled());
    EXPECT_FALSE(App::jestNowaWersja);
}

// An automatic check's newer answer after the main window's timer: shown at
// once while a window of ours has the focus, else at the program's next
// activation; once. The activation flag alone, left set after the focused
// window closed, does not show it while the user works elsewhere.
TEST_F(UpdateTest, LateAnswerFollowsTheFocus)
{
    // This first check comes before the main window's timer has fired.
    server.body = "002006000000";
    runCheck(false);
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr) << "before the timer, the timer shows it";
    // An activation at this point opens nothing either.
    app.Event_Activated();
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);

    // The flag is set directly to stand for the timer having fired.
    app.noticeTimerFired = true;
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused);
        std::unique_ptr<QWidget> ours;
        // The focused pass shows a widget and waits up to 5 s for it to hold the focus.
        if (focused) {
            ours = std::make_unique<QWidget>();
            ours->show();
            ours->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == ours->windowHandle(); }, 5000));
        } else {
            // Active as far as the last activation knew, with no window of
            // ours focused now.
            app.Event_Activated();
            ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
        }
        // This check's newer answer arrives after the timer.
        runCheck(false);
        // Without the focus nothing is shown yet. A deactivation followed by an activation is what
        // shows it.
        if (!focused) {
            EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
            app.Event_Deactivated();
            app.Event_Activated();
        }
        // The window must be showing the offer, and the news must be taken.
        winNowaWersja *w = winNowaWersja::openInstance();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->mode, 0);
        EXPECT_EQ(w->lbInfo()->Text(), app.nowaWersjaKomunikat);
        EXPECT_FALSE(App::jestNowaWersja);
        w->close();
        // The widget is dropped and the program is deactivated and activated again, then an
        // application event is sent. None of this may show the offer a second time.
        ours.reset();
        app.Event_Deactivated();
        app.Event_Activated();
        app.Event_AppleEventReceived(QStringLiteral("misc"), QStringLiteral("dosc"));
        EXPECT_EQ(winNowaWersja::openInstance(), nullptr) << "shown once";
        // Pending events run before the next pass begins.
        QTest::qWait(0);
    }
}

// The process's resident memory in KiB.
qint64 residentKiB()
{
    // Returns 0 when the file cannot be read or has no VmRSS line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Keeps writing what `more` makes while the peer reads, so that a server
// that never ends holds little memory of its own.
void stream(QTcpSocket &s, std::function<QByteArray()> more)
{
    // For a TLS socket, encrypted bytes still waiting also count against the 256 KiB held back.
    auto *tls = qobject_cast<QSslSocket *>(&s);
    const auto fill = [&s, tls, more] {
        // Writing stops once 256 KiB are pending, or when the socket is no longer connected, so a
        // peer that stops reading caps what is buffered.
        while (s.bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0) < 256 * 1024 &&
               s.state() == QAbstractSocket::ConnectedState)
            s.write(more());
    };
    // Each written batch tops the buffer up again. The socket is the context object, so the
    // connections end with it.
    QObject::connect(&s, &QTcpSocket::bytesWritten, &s, fill);
    if (tls)
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, &s, fill);
    // The first fill starts the stream, since no write has been signalled yet.
    fill();
}

// Writes a byte of `text` every `ms` milliseconds, over and over.
void drip(QTcpSocket &s, const QByteArray &head, const QByteArray &text, int ms)
{
    // The head goes out at once, and only the body is dripped.
    s.write(head);
    // The timer is a child of the socket, so it stops and is deleted with it.
    auto *timer = new QTimer(&s);
    QObject::connect(timer, &QTimer::timeout, &s,
                     [&s, text, i = 0]() mutable { s.write(text.mid(i++ % text.size(), 1)); });
    timer->start(ms);
}

// Writes the reply, then closes. disconnectFromHost waits until pending data is written before the
// socket closes.
void sendAndClose(QTcpSocket &s, const QByteArray &raw)
{
    s.write(raw);
    s.disconnectFromHost();
}

// Hostile and broken replies of a server that holds a trusted certificate,
// through the real request path, asked from the Help menu with the deadline
// at one second: each ends in the window with one truthful outcome, soon,
// and with little memory.
TEST_F(UpdateTest, HostileRepliesEndInOneTruthfulWindow)
{
    // A TLS server whose certificate is added as an authority, so every case gets past the
    // handshake. The deadline is one second.
    const auto [certificate, key] = selfSignedLocalCertificate();
    LocalServer tls(certificate, key);
    update::setBaseAddressForTesting(tls.base());
    update::setExtraCaCertificatesForTesting({certificate});
    update::setTimeoutForTesting(1000);
    const QString offer = QStringLiteral("W witrynie 127.0.0.1 dostępny jest Spinacz riraza 2.6.0 (0)");
    const QString unreadable = QStringLiteral("Odpowiedź serwera jest nieczytelna.");
    const QString noAnswer = QStringLiteral("Serwer nie odpowiada.");
    const QString tooLarge = QStringLiteral("Odpowiedź serwera jest za duża.");
    const QString sentElsewhere = QStringLiteral(
        "Serwer przekierował zapytanie pod inny adres, a program go tam nie wysyła.");
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    // The server's own port, used for the redirects that must be told apart from it only by scheme
    // or name.
    const QByteArray port = QByteArray::number(tls.base().port());
    // Builds an answer that sends a 302 to the given location with an empty body.
    const auto redirectTo = [](const QByteArray &location) {
        return [location](QTcpSocket &s, auto) {
            sendAndClose(s, "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n");
        };
    };
    struct Case {
        const char *what;
        std::function<void(QTcpSocket &, const QString &)> answer;
        QString told; // the offer, or the reason of the failure
        // The most requests the server may see. It is above 1 only for the redirect loop, which is
        // followed a bounded number of times.
        int mostRequests = 1;
        // Six handshakes of a redirect loop may take longer than a second
        // on a loaded machine under the sanitizers.
        int deadlineMs = 1000;
    } cases[] = {
        {"whole chunked reply",
         [&](QTcpSocket &s, auto) {
             // Two six-byte chunks, the second carrying an extension, then the last chunk and a
             // trailer. Joined, the body is "002006000000".
             sendAndClose(s,
                          ok + "Transfer-Encoding: chunked\r\n\r\n6\r\n002006\r\n6;x=y\r\n000000\r\n0\r\nT: 1\r\n\r\n");
         },
         offer},
        {"body up to the close", [&](QTcpSocket &s, auto) { sendAndClose(s, ok + "\r\n002006000000"); }, offer},
        {"interim reply first",
         [&](QTcpSocket &s, auto) {
             // The interim 100 reply is passed over, and the 200 after it is read.
             sendAndClose(s, "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 12\r\n\r\n002006000000");
         },
         offer},
        {"chunked framing broken after the version",
         [&](QTcpSocket &s, auto) {
             // The twelve-byte chunk holds a full version, but "zz" is no chunk size, so the whole
             // reply is unreadable.
             sendAndClose(s, ok + "Transfer-Encoding: chunked\r\n\r\nc\r\n002006000001\r\nzz\r\n");
         },
         unreadable},
        {"last chunk missing",
         [&](QTcpSocket &s, auto) { sendAndClose(s, ok + "Transfer-Encoding: chunked\r\n\r\nc\r\n002006000000\r\n"); },
         unreadable},
        {"cut short of its length",
         [&](QTcpSocket &s, auto) { sendAndClose(s, ok + "Content-Length: 100\r\n\r\n002006000000"); }, unreadable},
        {"two lengths",
         [&](QTcpSocket &s, auto) {
             // Two Content-Length headers that disagree make the reply unreadable.
             sendAndClose(s, ok + "Content-Length: 12\r\nContent-Length: 13\r\n\r\n002006000000");
         },
         unreadable},
        {"length and chunks",
         [&](QTcpSocket &s, auto) {
             sendAndClose(s, ok + "Content-Length: 12\r\nTransfer-Encoding: chunked\r\n\r\n002006000000");
         },
         unreadable},
        {"compressed though not asked",
         [&](QTcpSocket &s, auto) {
             sendAndClose(s, ok + "Content-Encoding: gzip\r\nContent-Length: 12\r\n\r\n002006000000");
         },
         unreadable},
        {"no status line", [&](QTcpSocket &s, auto) { sendAndClose(s, "002006000000\r\n\r\n"); }, unreadable},
        {"closed without a word", [&](QTcpSocket &s, auto) { s.disconnectFromHost(); }, noAnswer},
        {"redirect loop",
         [&](QTcpSocket &s, auto) {
             // Every reply redirects back to /loop. Up to six requests are allowed, and eight
             // seconds for their handshakes.
             sendAndClose(s, "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
         },
         unreadable, 6, 8000},
        // A redirect off the server is never followed, nor sent anywhere.
        {"redirect to http", redirectTo("http://127.0.0.1:" + port + "/x"), sentElsewhere},
        {"redirect to a file", redirectTo("file:///etc/passwd"), sentElsewhere},
        {"redirect to another host", redirectTo("https://spinacz.invalid/x"), sentElsewhere},
        {"redirect to the same host by another name", redirectTo("https://localhost:" + port + "/x"), sentElsewhere},
        {"redirect to another port", redirectTo("https://127.0.0.1:1/x"), sentElsewhere},
        {"endless header line",
         [&](QTcpSocket &s, auto) {
             s.write(ok + "X: ");
             // The header line never ends, 64 KiB at a time.
             stream(s, [] { return QByteArray(64 * 1024, 'a'); });
         },
         unreadable},
        {"endless header lines",
         [&](QTcpSocket &s, auto) {
             s.write(ok);
             // Each batch is 8192 eight-byte lines, which is 64 KiB.
             stream(s, [] { return QByteArray("X-A: b\r\n").repeated(8192); });
         },
         unreadable},
        {"endless body",
         [&](QTcpSocket &s, auto) {
             // Spaces could be trimmed as white space, so only the size limit ends this body.
             s.write(ok + "\r\n002006000000");
             stream(s, [] { return QByteArray(64 * 1024, ' '); });
         },
         tooLarge},
        {"endless chunks",
         [&](QTcpSocket &s, auto) {
             s.write(ok + "Transfer-Encoding: chunked\r\n\r\n");
             // Each batch is 8192 chunks of one space each.
             stream(s, [] { return QByteArray("1\r\n \r\n").repeated(8192); });
         },
         tooLarge},
        {"length over the limit",
         [&](QTcpSocket &s, auto) { sendAndClose(s, ok + "Content-Length: 1000000\r\n\r\n002006000000"); }, tooLarge},
        {"slow drip of the body",
         [&](QTcpSocket &s, auto) { drip(s, ok + "Content-Length: 4000\r\n\r\n", "002006000000", 20); }, noAnswer},
        {"slow drip of the headers", [&](QTcpSocket &s, auto) { drip(s, ok, "X: y\r\n", 20); }, noAnswer},
        {"NUL in a header name",
         [&](QTcpSocket &s, auto) {
             // The explicit length keeps the NUL byte, since construction from a plain literal
             // would stop at it.
             sendAndClose(s, ok + QByteArray("X\0Y: z\r\n", 8) + "Content-Length: 12\r\n\r\n002006000000");
         },
         unreadable},
        {"NUL in a header value",
         [&](QTcpSocket &s, auto) {
             sendAndClose(s, ok + QByteArray("X: a\0b\r\n", 9) + "Content-Length: 12\r\n\r\n002006000000");
         },
         unreadable},
        {"control byte in a header value",
         [&](QTcpSocket &s, auto) {
             // The literal is split so that the 'b' is not read as part of the \x01 escape, which
             // would otherwise take it as another hex digit.
             sendAndClose(s, ok + "X: a\x01"
                                  "b\r\nContent-Length: 12\r\n\r\n002006000000");
         },
         unreadable},
        {"control byte at a header value's end",
         [&](QTcpSocket &s, auto) { sendAndClose(s, ok + "X: a\x0b\r\nContent-Length: 12\r\n\r\n002006000000"); },
         unreadable},
        {"carriage return inside a header line",
         [&](QTcpSocket &s, auto) { sendAndClose(s, ok + "X: a\rb\r\nContent-Length: 12\r\n\r\n002006000000"); },
         unreadable},
        {"control byte in a trailer",
         [&](QTcpSocket &s, auto) {
             sendAndClose(s, ok + "Transfer-Encoding: chunked\r\n\r\nc\r\n002006000000\r\n0\r\nT: \x7f\r\n\r\n");
         },
         unreadable},
        {"control bytes in a chunk's extension",
         [&](QTcpSocket &s, auto) {
             // The NUL is appended as a one-byte array, since a literal joined with + would end at
             // it.
             sendAndClose(s, ok + "Transfer-Encoding: chunked\r\n\r\nc;a=\x01" + QByteArray(1, '\0') +
                                 "\r\n002006000000\r\n0\r\n\r\n");
         },
         unreadable},
        {"tab and Latin-1 in a header value",
         [&](QTcpSocket &s, auto) { sendAndClose(s, ok + "X: a\tb \xe9\r\nContent-Length: 12\r\n\r\n002006000000"); },
         offer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The deadline is set per row, since the redirect loop needs more time.
        update::setTimeoutForTesting(c.deadlineMs);
        tls.targets.clear();
        tls.answer = c.answer;
        App::jestNowaWersja = false;
        // The peak is sampled on every poll while the request runs, against the size measured
        // before it started.
        const qint64 before = residentKiB();
        qint64 peak = before;
        app.PomocSprawdźczyjestnowawersja_Action();
        const auto checker = update::checkerOf(App::myUpdateChecker.get());
        // Waits up to 10 s for the request to stop being busy.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                peak = std::max(peak, residentKiB());
                return !checker->xHTTP->isBusy();
            },
            10000));
        // Lets queued events run, so that the window has opened before it is looked up.
        QCoreApplication::processEvents();
        // The peak may rise by less than 32 MiB over its size at the start.
        EXPECT_LT(peak - before, 32 * 1024) << "KiB more at the peak";
        EXPECT_LE(tls.targets.size(), c.mostRequests);
        winNowaWersja *w = winNowaWersja::openInstance();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->lbInfo()->Text().toStdString(), c.told.toStdString());
        // Only the offer is in mode 0; every failure is in mode 1.
        EXPECT_EQ(w->mode, c.told == offer ? 0 : 1);
        w->close();
    }
}

// The user's check goes out at once on a connection of its own though the
// start-up check still waits on the server; that one is given up and never
// answers. Asked again and again while it runs, the check is sent once, and
// its offer stays.
TEST_F(UpdateTest, OneCheckAtATimeAndTheUserNeverWaitsBehindAStalledOne)
{
    // A one-second deadline, so the stalled check times out within the test.
    update::setTimeoutForTesting(1000);
    // The first connection is held without a word; later ones are answered
    // after a while.
    server.answer = [this](QTcpSocket &s, const QString &) {
        // The first connection gets no answer at all.
        if (server.connections == 1)
            return;
        // Later connections are answered after 100 ms. The socket is the context, so the timer is
        // dropped if the socket goes first.
        QTimer::singleShot(100, &s,
                           [&s] { sendAndClose(s, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n002006000000"); });
    };
    // The start-up check is stored where the Help menu action finds it.
    App::myUpdateChecker = update::newUpdateChecker();
    App::myUpdateChecker->check(true);
    const auto automatic = update::checkerOf(App::myUpdateChecker.get());
    // Waits until the stalled request has reached the server, so the asked check starts while that
    // request is still held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections == 1 && !server.targets.isEmpty(); }, 5000));

    // Twenty asks in a row, while the check is running.
    for (int i = 0; i < 20; ++i)
        app.PomocSprawdźczyjestnowawersja_Action();
    const auto asked = update::checkerOf(App::myUpdateChecker.get());
    // The asked check replaced the start-up one instead of waiting behind it.
    EXPECT_NE(asked, automatic);
    waitUntilDone(*asked);
    // Two connections in all: the stalled one, and one for every ask made.
    EXPECT_EQ(server.connections, 2);
    winNowaWersja *w = winNowaWersja::openInstance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mode, 0);
    // Past every deadline: nothing changes the offer, nothing more is sent.
    QTest::qWait(1500);
    EXPECT_EQ(w->mode, 0);
    EXPECT_EQ(w->lbInfo()->Text(), QStringLiteral("W witrynie 127.0.0.1 dostępny jest Spinacz riraza 2.6.0 (0)"));
    EXPECT_EQ(server.connections, 2);
    EXPECT_TRUE(journal().filter(QStringLiteral("nowaWersja: Nie udało się")).isEmpty());
    // The start-up check has been given up, with no failure journaled.
    EXPECT_FALSE(automatic->xHTTP->isBusy());
}

} // namespace
