#include "AppFixture.h"

#include "app/ServiceProvider.h"
#include "app/ServicesHost.h"
#include "app/UslugaClient.h"
#include "platform/LaunchFeedback.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest/QTest>

namespace {

// A requester's pasteboard: starts with the selection and one more type.
class FakePasteboard : public Pasteboard {
public:
    QString stringForType(const QString &type) override
    {
        ++reads;
        if (failRead)
            throw rt::NilObjectException("no pasteboard data");
        return items.value(type);
    }
    void clearContents() override { items.clear(); }
    void setStringForType(const QString &text, const QString &type) override { items.insert(type, text); }

    QMap<QString, QString> items;
    bool failRead = false;
    int reads = 0;
};

class Service : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        windows->installAll();
        prefs::g.addNonBreakingSpaces = true;
        prefs::g.spinajZnaki = true;
        provider.hideApplication = [this] { order.push_back("hide"); };
        provider.beep = [this] { ++beeps; };
        app->windows.setMainText = [this](QWidget *, const QString &text) {
            order.push_back("text");
            mainText = text;
        };
        pboard.items = {{NSPasteboardTypeString, QStringLiteral("w domu")},
                        {QStringLiteral("text/html"), QStringLiteral("<b>w domu</b>")}};
    }

    void invoke()
    {
        QString error;
        provider.Event_ServiceInvoked(&pboard, QStringLiteral("user data"), error);
        EXPECT_TRUE(error.isEmpty());
    }

    MyNSServiceProviderMBS provider;
    FakePasteboard pboard;
    std::vector<std::string> order;
    QString mainText;
    int beeps = 0;
};

const QString kConverted = QStringLiteral("w\u00A0domu");

TEST_F(Service, ConvertsShowsAndHandsBackOnlyTheResult)
{
    invoke();
    EXPECT_EQ(mainText, kConverted);
    EXPECT_EQ(pboard.items, (QMap<QString, QString>{{NSPasteboardTypeString, kConverted}}));
    EXPECT_EQ(journalLines(), (QStringList{QStringLiteral("Usługa: tak?"), QStringLiteral("Usługa: próbuję tekstu\u2026"),
                                           QStringLiteral("Usługa: jest tekst!"), QStringLiteral("Usługa: oddajemy\u2026")}));
    EXPECT_EQ(windows->created["winMain"], 1) << "a closed main window opens with the result";
    EXPECT_EQ(order, std::vector<std::string>{"text"});
}

TEST_F(Service, HidesBeforeConvertingWhenAsked)
{
    prefs::g.hideWindow = true;
    invoke();
    EXPECT_EQ(order, (std::vector<std::string>{"hide", "text"}));
    EXPECT_TRUE(journalLines().contains(QStringLiteral("Usługa: ukrywam apkę")));
    EXPECT_EQ(mainText, kConverted);
}

TEST_F(Service, RefusesWhileTheProgramIsActive)
{
    app->jestem_aktywny = true;
    const auto before = pboard.items;
    invoke();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].captions, QStringList{QStringLiteral("OK")});
    EXPECT_EQ((alerts->shown[0].message + alerts->shown[0].explanation).count(QChar(0x00A0)), 8);
    EXPECT_EQ(pboard.items, before);
    EXPECT_EQ(pboard.reads, 0);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(journalLines(), QStringList{QStringLiteral("Usługa: tak?")});
}

TEST_F(Service, RunawayReplacementPairsAnswerTheTextUnchanged)
{
    prefs::g.modifyPhrases = true;
    for (int k = 0; k < 40; ++k) {
        prefs::g.modifySource << QStringLiteral("a");
        prefs::g.modifyTarget << QStringLiteral("aa");
    }
    pboard.items = {{NSPasteboardTypeString, QStringLiteral("a")}};
    invoke();
    EXPECT_EQ(pboard.items, (QMap<QString, QString>{{NSPasteboardTypeString, QStringLiteral("a")}}));
    EXPECT_EQ(mainText, QStringLiteral("a"));
    EXPECT_TRUE(alerts->shown.empty()) << "told only once the answer is out";
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_TRUE(alerts->shown[0].message.contains(QStringLiteral("rośnie bez końca")));
    EXPECT_TRUE(alerts->shown[0].explanation.contains(QStringLiteral("nr\u00A021: „a” → „aa”")))
        << alerts->shown[0].explanation.toStdString();
    EXPECT_TRUE(exits.empty()) << "no failure report, no quit";

    // Characters of an alert definition's syntax show as they are.
    prefs::g.modifySource.fill(QStringLiteral("[|]"));
    prefs::g.modifyTarget.fill(QStringLiteral("[|][|]"));
    pboard.items = {{NSPasteboardTypeString, QStringLiteral("[|]")}};
    invoke();
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_TRUE(alerts->shown[1].explanation.contains(QStringLiteral("„[|]” → „[|][|]”")))
        << alerts->shown[1].explanation.toStdString();
    EXPECT_EQ(alerts->shown[1].captions, QStringList{QStringLiteral("OK")});
}

TEST_F(Service, NothingToReadEndsTheRequest)
{
    for (const bool fail : {false, true}) {
        GEMDOS::clearJournalForTesting();
        pboard.items = {{QStringLiteral("text/html"), QStringLiteral("<b/>")}};
        pboard.failRead = fail;
        invoke();
        EXPECT_EQ(pboard.items.size(), 1) << fail;
        EXPECT_TRUE(order.empty());
        QStringList expected{QStringLiteral("Usługa: tak?"), QStringLiteral("Usługa: próbuję tekstu\u2026")};
        if (fail)
            expected << QStringLiteral("Usługa: upsik.");
        EXPECT_EQ(journalLines(), expected);
        EXPECT_EQ(beeps, fail ? 1 : 0);
    }
}

TEST_F(Service, WithoutASessionBusTheProgramGoesOn)
{
    ServicesHost host(QStringLiteral("unix:path=/nonexistent/bus"));
    EXPECT_EQ(host.start(), ServicesHost::Start::NoBus);
    EXPECT_EQ(journalLines().size(), 1);
    host.setServicesProvider(&provider);
    EXPECT_EQ(host.pendingRequests(), 0);
}

// ---- On the session bus ------------------------------------------------------

class Bus : public Service {
protected:
    void SetUp() override
    {
        Service::SetUp();
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus";
        gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    }

    // Runs gdbus against the bus name and waits for its answer while the
    // event loop runs.
    QString call(const QString &text)
    {
        QProcess p;
        p.start(gdbus, {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), ServicesHost::kBusName,
                        QStringLiteral("--object-path"), ServicesHost::kObjectPath, QStringLiteral("--method"),
                        ServicesHost::kServicesInterface + QStringLiteral(".ConvertText"), text});
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString gdbus;
};

// One test, as the tests of one run share a session bus and the name.
TEST_F(Bus, RoundTripAndSecondInstance)
{
    if (gdbus.isEmpty())
        GTEST_SKIP() << "gdbus missing";
    auto host = std::make_unique<ServicesHost>();
    int activations = 0;
    QVariantMap launch;
    host->onActivate = [&](const QVariantMap &platformData) {
        ++activations;
        launch = platformData;
    };
    ASSERT_EQ(host->start(), ServicesHost::Start::Owner);

    // Sent before the provider is set: it waits, then gets its answer.
    QProcess early;
    early.start(gdbus, {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), ServicesHost::kBusName,
                        QStringLiteral("--object-path"), ServicesHost::kObjectPath, QStringLiteral("--method"),
                        ServicesHost::kServicesInterface + QStringLiteral(".ConvertText"), QStringLiteral("z nami")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->pendingRequests() == 1; }, 20000));
    host->setServicesProvider(&provider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return early.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(QString::fromUtf8(early.readAllStandardOutput()).trimmed(), QStringLiteral("('z\u00A0nami',)"));

    EXPECT_EQ(call(QStringLiteral("w domu")), QStringLiteral("('w\u00A0domu',)"));
    EXPECT_EQ(mainText, kConverted);
    // The command-line client takes the same road.
    EXPECT_EQ(usluga::convert(QString(), QStringLiteral("a kot")), std::optional<QString>(QStringLiteral("a\u00A0kot")));
    // Every character travels as it is, a leading byte-order mark included,
    // both ways.
    EXPECT_EQ(usluga::convert(QString(), QStringLiteral("\uFEFFdom w lesie \U0001F600")),
              std::optional<QString>(QStringLiteral("\uFEFFdom w\u00A0lesie \U0001F600")));
    EXPECT_EQ(call(QStringLiteral("\uFEFFdom w lesie")), QStringLiteral("('\\ufeffdom w\u00A0lesie',)"));
    // A text the bus cannot carry is refused by the client, not mangled.
    usluga::Failure why;
    EXPECT_EQ(usluga::convert(QString(), QStringLiteral("a") + QChar(0xD800), &why), std::nullopt);
    EXPECT_EQ(why.code, usluga::Exit::UnusableText);

    app->jestem_aktywny = true;
    EXPECT_EQ(call(QStringLiteral("w domu")), QStringLiteral("('w domu',)")) << "refused: the text comes back as it was";
    host->setServicesProvider(nullptr);

    // The second launch hands over its startup id and activation token.
    ServicesHost second;
    EXPECT_EQ(second.start(platform::launchPlatformData("spinacz-1_TIME42", "token 7")),
              ServicesHost::Start::Forwarded);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, 5000));
    EXPECT_EQ(launch, QVariantMap({{QStringLiteral("desktop-startup-id"), QStringLiteral("spinacz-1_TIME42")},
                                   {QStringLiteral("activation-token"), QStringLiteral("token 7")}}));

    // A request still waiting when the program ends is told so at once.
    QProcess last;
    last.start(gdbus, {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), ServicesHost::kBusName,
                       QStringLiteral("--object-path"), ServicesHost::kObjectPath, QStringLiteral("--method"),
                       ServicesHost::kServicesInterface + QStringLiteral(".ConvertText"), QStringLiteral("z nami")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->pendingRequests() == 1; }, 20000));
    host.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 5000));
    EXPECT_NE(last.exitCode(), 0);
    EXPECT_TRUE(last.readAllStandardError().contains("org.freedesktop.DBus.Error.Failed"));
}

} // namespace
