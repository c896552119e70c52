// Mail links on a desktop the test sets up: without a mail program, with
// one that starts (a script that only notes the link it was given: no mail
// is ever sent) and with one that cannot start. The desktop's handlers are
// read once per process, so each case runs this program again, alone, with
// its own XDG folders.
#include "AppFixture.h"

#include "app/CrashReport.h"
#include "app/MailLink.h"
#include "platform/Exceptions.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char *kCase = "SPINACZ_MAIL_TEST_CASE";
const char *kFolder = "SPINACZ_MAIL_TEST_FOLDER";

const QString kFeedbackMail = QStringLiteral(SPINACZ_FEEDBACK_MAIL);

class MailDesktop : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        app->openMail = [](const QUrl &link, const mail::LateFailure &failedLater) {
            return mail::open(link, failedLater);
        };
        folder = qEnvironmentVariable(kFolder);
    }

    // In the test's own run: nothing, the case having run in a process of
    // its own (true). In that process: false, and the case goes on.
    bool ranElsewhere(const char *mailer)
    {
        if (qEnvironmentVariableIsSet(kCase))
            return false;
        QTemporaryDir dir;
        const QString root = dir.path();
        // The system folders hold the one mail program, or none.
        QDir().mkpath(root + QStringLiteral("/share/applications"));
        QDir().mkpath(root + QStringLiteral("/etc"));
        if (*mailer) {
            const QString script = root + QStringLiteral("/mailer");
            QFile s(script);
            EXPECT_TRUE(s.open(QIODevice::WriteOnly));
            s.write(mailer);
            s.close();
            s.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QFile entry(root + QStringLiteral("/share/applications/spinacz-test-mail.desktop"));
            EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
            entry.write(("[Desktop Entry]\nType=Application\nName=Poczta testowa\nExec=" + script.toUtf8() +
                         " %u\nMimeType=x-scheme-handler/mailto;\n"));
            QFile defaults(root + QStringLiteral("/etc/mimeapps.list"));
            EXPECT_TRUE(defaults.open(QIODevice::WriteOnly));
            defaults.write("[Default Applications]\nx-scheme-handler/mailto=spinacz-test-mail.desktop\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCase), QStringLiteral("1"));
        env.insert(QString::fromLatin1(kFolder), root);
        env.insert(QStringLiteral("XDG_DATA_DIRS"), root + QStringLiteral("/share"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QStringLiteral("/etc"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))});
        EXPECT_TRUE(p.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(p.readAll());
        EXPECT_TRUE(p.exitCode() == 0 && output.contains(QStringLiteral("[  PASSED  ] 1 test")))
            << output.toStdString();
        return true;
    }

    // The desktop starts the mail program with the feedback link, or says at
    // once that it cannot; a program that ends with an error soon after is
    // told once it has ended. The alert of the feedback command says which
    // of the two in Polish only and gives the address; the desktop's own
    // words go to the journal.
    void expectFailureTold(mail::Outcome::Kind kind, const char *why)
    {
        std::vector<mail::Outcome> late;
        const mail::Outcome outcome = mail::open(crash::feedbackLink(kFeedbackMail),
                                                 [&](const mail::Outcome &o) { late.push_back(o); });
        EXPECT_EQ(outcome.handler, QStringLiteral("Poczta testowa"));
        if (outcome.kind == mail::Outcome::Opened) {
            QDeadlineTimer deadline(30000);
            while (late.empty() && !deadline.hasExpired())
                QTest::qWait(20);
            ASSERT_EQ(late.size(), 1u);
            EXPECT_EQ(late[0].kind, kind) << late[0].error.toStdString();
            EXPECT_EQ(late[0].handler, QStringLiteral("Poczta testowa"));
            EXPECT_FALSE(late[0].error.isEmpty());
        } else {
            EXPECT_EQ(kind, mail::Outcome::LaunchFailed) << "only a program that starts can end with an error";
            EXPECT_EQ(outcome.kind, mail::Outcome::LaunchFailed);
            EXPECT_FALSE(outcome.error.isEmpty());
        }

        GEMDOS::clearJournalForTesting();
        MainMenuBar::instance()->Lookup(QStringLiteral("PomocWyślijuwagio\u00A0Spinaczuriraza"))->trigger();
        QDeadlineTimer deadline(30000);
        while (alerts->shown.empty() && !deadline.hasExpired())
            QTest::qWait(20);
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(alerts->shown[0].message, QStringLiteral("Nie udało się otworzyć programu pocztowego."));
        EXPECT_EQ(alerts->shown[0].explanation, QString::fromUtf8(why) +
                                                    QStringLiteral("\n\nUwagi o Spinaczu riraza wyślij na adres:\n") +
                                                    kFeedbackMail);
        EXPECT_TRUE(alerts->shown[0].selectable);
        const QStringList journal = journalLines();
        const QString logged = QStringLiteral("nie mogę otworzyć poczty (Poczta testowa): ");
        EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [&](const QString &line) {
            return line.startsWith(logged) && line.size() > logged.size();
        })) << journal.join(u'\n').toStdString();
    }

    QString folder;
};

// The script of a mail program that writes down the link it was started with.
const char kRecordingMailer[] = "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/link.part\" && "
                                "mv \"$(dirname \"$0\")/link.part\" \"$(dirname \"$0\")/link\"\n";
// One whose interpreter is missing, so it cannot start.
const char kBrokenMailer[] = "#!/nonexistent/interpreter\n";
// One that starts and ends at once with an error, as a mail program that
// finds no account or no tool it needs does.
const char kFailingMailer[] = "#!/bin/sh\nexit 3\n";

} // namespace

TEST_F(MailDesktop, WithoutAMailProgramTheFeedbackCommandSaysSoAndShowsTheAddress)
{
    if (ranElsewhere(""))
        return;
    const mail::Outcome outcome = mail::open(crash::feedbackLink(kFeedbackMail));
    EXPECT_EQ(outcome.kind, mail::Outcome::NoHandler);

    MainMenuBar::instance()->Lookup(QStringLiteral("PomocWyślijuwagio\u00A0Spinaczuriraza"))->trigger();
    ASSERT_EQ(alerts->shown.size(), 1u);
    const AES::AlertDefinition &alert = alerts->shown[0];
    EXPECT_EQ(alert.message, QStringLiteral("Nie udało się otworzyć programu pocztowego."));
    EXPECT_EQ(alert.explanation,
              QStringLiteral("W systemie nie ma programu pocztowego, który otwiera adresy „mailto:”.\n\n"
                             "Uwagi o Spinaczu riraza wyślij na adres:\n") +
                  kFeedbackMail);
    EXPECT_TRUE(alert.selectable);
    EXPECT_EQ(alert.captions, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(exits.empty());
}

TEST_F(MailDesktop, WithoutAMailProgramTheCrashReportIsKeptInAFileTheAlertNames)
{
    if (ranElsewhere(""))
        return;
    app->Event_Opening();
    GEMDOS::DebugLog(QStringLiteral("ostatni wpis"));
    desktop::guarded("test", [] { throw rt::OutOfBoundsException("slot 200", 7); });

    // The report's own alert, then the one that says the mail did not go.
    ASSERT_EQ(alerts->shown.size(), 2u);
    const AES::AlertDefinition &alert = alerts->shown[1];
    EXPECT_EQ(alert.message, QStringLiteral("Nie udało się otworzyć programu pocztowego."));
    EXPECT_TRUE(alert.selectable);
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QDir reports(dataHome + QStringLiteral("/pl.riraza.Spinacz/raporty"));
    const QStringList files = reports.entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString path = reports.filePath(files[0]);
    EXPECT_EQ(alert.explanation,
              QStringLiteral("W systemie nie ma programu pocztowego, który otwiera adresy „mailto:”.\n\n"
                             "Raport o błędzie zapisano w pliku:\n") +
                  path + QStringLiteral("\n\nWyślij go na adres:\n") + kFeedbackMail);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Do: ") + kFeedbackMail +
                                QStringLiteral("\nTemat: Spinacz riraza 2.5.0.38 \u2014 problem\n\n"
                                               "OutOfBoundsException: slot 200\nin: test\n7\n\nSystem: ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("ostatni wpis\n")));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(exits, std::vector<int>{desktop::kFailureExitCode});
}

TEST_F(MailDesktop, AMailProgramThatStartsGetsTheLinkWhole)
{
    if (ranElsewhere(kRecordingMailer))
        return;
    const QUrl link = crash::crashLink(kFeedbackMail, QStringLiteral("2.5.0.38"), QStringLiteral("zażółć + / = \n"));
    const mail::Outcome outcome = mail::open(link);
    EXPECT_EQ(outcome.kind, mail::Outcome::Opened) << outcome.error.toStdString();
    EXPECT_EQ(outcome.handler, QStringLiteral("Poczta testowa"));
    QFile noted(folder + QStringLiteral("/link"));
    QDeadlineTimer deadline(30000);
    while (!noted.exists() && !deadline.hasExpired())
        QTest::qWait(20);
    ASSERT_TRUE(noted.open(QIODevice::ReadOnly));
    EXPECT_EQ(noted.readAll(), link.toEncoded());

    // The feedback command then shows nothing.
    MainMenuBar::instance()->Lookup(QStringLiteral("PomocWyślijuwagio\u00A0Spinaczuriraza"))->trigger();
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(MailDesktop, AMailProgramThatCannotRunIsNamedInTheAlert)
{
    if (ranElsewhere(kBrokenMailer))
        return;
    expectFailureTold(mail::Outcome::LaunchFailed, "Program pocztowy „Poczta testowa” się nie uruchomił.");
}

TEST_F(MailDesktop, AMailProgramThatStartsAndEndsWithAnErrorIsToldSo)
{
    if (ranElsewhere(kFailingMailer))
        return;
    expectFailureTold(mail::Outcome::EndedWithError,
                      "Program pocztowy „Poczta testowa” uruchomił się, ale zakończył pracę z błędem.");
}
