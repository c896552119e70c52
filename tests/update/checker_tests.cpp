// The version request and its answer.
#include "update_support.h"

#include <QRegularExpression>

namespace {

using update::Facts;

TEST(VersionRequest, QueryForSettingsAndVersions)
{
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
    for (const Case &c : cases)
        EXPECT_EQ(update::versionQuery(c.facts, c.modify, c.major, c.minor, c.nonRelease), QString::fromLatin1(c.query))
            << c.query;
}

TEST(VersionRequest, FlagCharacters)
{
    const std::pair<int, char> cases[] = {{0, 'A'},  {25, 'Z'}, {26, 'a'}, {51, 'z'},
                                          {52, '0'}, {61, '9'}, {62, ':'}, {63, '_'}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(update::flagCharacter(value), QChar(expected)) << value;
    QSet<QChar> seen;
    for (int v = 0; v < 64; ++v)
        seen.insert(update::flagCharacter(v));
    EXPECT_EQ(seen.size(), 64);
}

// The answer handler on a body, for a check nobody asked for.
class AnswerTest : public UpdateTest {
protected:
    void answer(const QString &body, bool asked = false)
    {
        auto checker = std::make_shared<theUpdateChecker>();
        checker->ręcznik = asked;
        checker->xHTTP = std::make_shared<update::HttpConnection>();
        checker->xHTTP_nowaWersja(*checker->xHTTP, QString(), 200, body);
    }
};

TEST_F(AnswerTest, BodiesByLengthBetaMarkAndSpaces)
{
    const QString host = server.base().host();
    struct Case {
        const char *body;
        bool newer;
        bool beta;
        const char *version; // announced version, for a newer one
        const char *logged;  // the first line of the answer in the journal
    } cases[] = {
        {"002005000038", false, false, "", "nowaWersja: Dostępna jest wersja 2.5.0.38"},
        {"002005000039", true, false, "2.5.0 (39)", "nowaWersja: Dostępna jest wersja 2.5.0.39"},
        {"002006000001B", true, true, "2.6.0 (1) BETA", "nowaWersja: Dostępna jest wersja 2.6.0.1"},
        {" 002006000001\r\n", true, false, "2.6.0 (1)", "nowaWersja: Dostępna jest wersja 2.6.0.1"},
        {"002005001", false, false, "", "nowaWersja: Dostępna jest wersja 2.5.1.0"},
        {"0010000000000", true, false, "1.0.0 (0)", "nowaWersja: Dostępna jest wersja 1.0.0.0"},
        {"002006x00001", false, false, "", "nowaWersja: Dostępna jest wersja 2.6.0.1"},
        {"", false, false, "", "nowaWersja: Nie udało się sprawdzić numeru aktualnie dostępnej wersji"},
        {"B", false, false, "", "nowaWersja: Nie udało się sprawdzić numeru aktualnie dostępnej wersji"},
        {"2.6.0", false, false, "", "nowaWersja: Nie udało się sprawdzić numeru aktualnie dostępnej wersji"},
        {"00200600000100", false, false, "", "nowaWersja: Nie udało się sprawdzić numeru aktualnie dostępnej wersji"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        GEMDOS::clearJournalForTesting();
        App::jestNowaWersja = false;
        app.jestNowaWersjaBeta = false;
        app.nowaWersjaKomunikat = QStringLiteral("unchanged");
        plays = 0;

        answer(QString::fromUtf8(c.body));

        EXPECT_EQ(App::jestNowaWersja, c.newer);
        EXPECT_EQ(app.jestNowaWersjaBeta, c.beta);
        EXPECT_EQ(plays, c.newer ? 1 : 0);
        EXPECT_EQ(app.nowaWersjaKomunikat,
                  c.newer ? QStringLiteral("W witrynie ") + host + QStringLiteral(" dostępny jest Spinacz riraza ") +
                                QString::fromUtf8(c.version)
                          : QStringLiteral("unchanged"));
        QStringList expected{QString::fromUtf8(c.logged), QStringLiteral("nowaWersja: Aktualna wersja to 2.5.0.38")};
        if (!c.newer)
            expected << QStringLiteral("nowaWersja: Nie ma nowszej wersji\u2026");
        expected << QStringLiteral("Usuwam handler\u2026") << QStringLiteral("Done.");
        EXPECT_EQ(journal(), expected);
        EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
    }
}

TEST_F(AnswerTest, BetaFlagStaysOnceSet)
{
    answer(QStringLiteral("002006000001B"));
    answer(QStringLiteral("002007000001"));
    EXPECT_TRUE(app.jestNowaWersjaBeta);
    EXPECT_FALSE(app.nowaWersjaKomunikat.endsWith(QStringLiteral("BETA")));
}

TEST_F(UpdateTest, RequestGoesToServerWithJournalLines)
{
    prefs::g.modifyPhrases = true;
    prefs::g.afterNumbers = true;
    server.body = "002005000038";
    runCheck(false);
    ASSERT_EQ(server.targets.size(), 1);
    EXPECT_EQ(server.targets.at(0), QStringLiteral("/spinacz_versioncheck?0BM2F38"));
    const QStringList lines = journal();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QStringLiteral("*** VERSION_CHECK: sending\u2026"));
    EXPECT_EQ(lines.at(1), QStringLiteral("*** VERSION_CHECK: ") + server.base().toString() +
                               QStringLiteral("spinacz_versioncheck?0BM2F38"));
    EXPECT_EQ(lines.at(2), QStringLiteral("*** VERSION_CHECK: sent"));
}

TEST_F(UpdateTest, NewerVersionRecordedOnceAndSoundPlaysOnceWithoutWindow)
{
    server.body = "002006000000\n";
    server.status = 404; // the status plays no part
    auto check = update::newUpdateChecker();
    check->check(true);
    auto checker = update::checkerOf(check.get());
    // Replaced before its answer came: the earlier check still handles it.
    check.reset();
    waitUntilDone(*checker);
    EXPECT_TRUE(App::jestNowaWersja);
    EXPECT_FALSE(app.jestNowaWersjaBeta);
    EXPECT_TRUE(app.nowaWersjaKomunikat.endsWith(QStringLiteral(" 2.6.0 (0)")));
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
    EXPECT_EQ(journal().constLast(), QStringLiteral("Done."));
    EXPECT_FALSE(checker->xHTTP->isContentReceivedAttached());
}

TEST_F(UpdateTest, SameVersionSetsNothing)
{
    server.body = "002005000038";
    runCheck(false);
    EXPECT_FALSE(App::jestNowaWersja);
    EXPECT_TRUE(app.nowaWersjaKomunikat.isEmpty());
    EXPECT_EQ(plays, 0);
    EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
}

TEST_F(UpdateTest, AskedCheckWithoutNewerVersionShowsModeOne)
{
    winNowaWersja *w = askedCheck("002005000038");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->mode, 1);
    EXPECT_EQ(w->lbMain().Text(), QStringLiteral("Używasz najnowszej dostępnej wersji Rovoveri riraza"));
    EXPECT_EQ(w->lbInfo().Text(), QStringLiteral("W witrynie 127.0.0.1 nie ma dostępnej nowszej wersji tej aplikacji."));
    EXPECT_FALSE(w->labMore().Visible());
    EXPECT_FALSE(w->pbUpdate().Visible());
    EXPECT_FALSE(w->pbCancel().Visible());
    EXPECT_TRUE(w->pbClose().Visible() && w->pbClose().Enabled());
    EXPECT_EQ(QPoint(w->pbClose().Left(), w->pbClose().Top()), QPoint(544, 174));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Spinacz riraza \u2014 uaktualnienia"));
}

TEST_F(UpdateTest, AskedCheckWithNewerBetaOffersIt)
{
    winNowaWersja *w = askedCheck("002006000001B");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mode, 0);
    EXPECT_EQ(w->lbInfo().Text(), app.nowaWersjaKomunikat);
    EXPECT_TRUE(w->lbInfoBeta().Visible());
    EXPECT_TRUE(w->pbUpdate().Visible());
    EXPECT_FALSE(w->pbClose().Visible());
    // The window's opening has taken the news.
    EXPECT_FALSE(App::jestNowaWersja);
    EXPECT_EQ(plays, 1);
}

TEST_F(UpdateTest, FailedRequestsReachNobody)
{
    update::setTimeoutForTesting(300);
    LocalServer elsewhere; // another server: a redirect there is not followed
    elsewhere.body = "002006000000";
    struct Case {
        const char *what;
        std::function<void()> arrange;
    } cases[] = {
        {"redirect elsewhere", [&] { server.redirectTo = elsewhere.base().toString() + QStringLiteral("x"); }},
        {"time-out", [&] { server.silent = true; }},
        {"refused", [&] { server.server.close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GEMDOS::clearJournalForTesting();
        server.body = "002006000000";
        c.arrange();
        auto checker = runCheck(true);
        EXPECT_FALSE(App::jestNowaWersja);
        EXPECT_EQ(plays, 0);
        EXPECT_EQ(winNowaWersja::openInstance(), nullptr);
        EXPECT_EQ(journal().constLast(), QStringLiteral("*** VERSION_CHECK: sent"));
        EXPECT_TRUE(checker->xHTTP->isContentReceivedAttached());
    }
    EXPECT_TRUE(elsewhere.targets.isEmpty());
}

TEST_F(UpdateTest, RedirectOnSameServerIsFollowedAndOversizedBodyIsMalformed)
{
    server.redirectTo = server.base().toString() + QStringLiteral("again");
    server.body = "002006000000";
    runCheck(false);
    EXPECT_EQ(server.targets.value(1), QStringLiteral("/again"));
    EXPECT_TRUE(App::jestNowaWersja);

    App::jestNowaWersja = false;
    server.redirectTo.clear();

    server.body = "002006000000" + QByteArray(100 * 1024, ' ');
    runCheck(false);
    EXPECT_FALSE(App::jestNowaWersja);
    EXPECT_TRUE(journal().contains(
        QStringLiteral("nowaWersja: Nie udało się sprawdzić numeru aktualnie dostępnej wersji")));
}

} // namespace
