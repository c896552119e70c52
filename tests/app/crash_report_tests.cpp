/*
 * Tests the crash report helpers: report text built from ReportFacts, Base64 split into
 * 76-character lines, the mailto links for crashes and feedback, the processor name read from
 * cpuinfo text, and report files saved below the XDG data folder. Most cases start from one small
 * fixture, change one field, and compare whole expected strings, so any change in layout shows up
 * as a mismatch. Tests that set XDG_DATA_HOME or HOME read the old values first and put them back
 * at the end.
 */
#include "app/CrashReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <limits>

namespace {

// The base facts every case starts from. ver1..ver3 and appKitVersion keep their defaults, which
// the expected texts show as "(0.0.0, 0)".
crash::ReportFacts fixture()
{
    crash::ReportFacts f;
    f.stack = {QStringLiteral("a"), QStringLiteral("b")};
    f.errorNumber = -5;
    f.osVersionText = QStringLiteral("X");
    f.cpuBrand = QStringLiteral("Y");
    f.journalTail = QStringLiteral("j\n");
    return f;
}

TEST(CrashReport, TextOfASmallFixture)
{
    // The expected text shows the layout: each stack line and a newline, the error number, a blank
    // line, "System: " with the OS text and versions in parentheses, "Sprzęt: " with the CPU
    // brand, two blank lines, then the journal tail as given.
    EXPECT_EQ(crash::reportText(fixture()), QStringLiteral("a\nb\n-5\n\nSystem: X (0.0.0, 0)\nSprzęt: Y\n\n\nj\n"));
}

TEST(CrashReport, EdgeCases)
{
    struct Case {
        const char *what;
        std::function<void(crash::ReportFacts &)> change;
        QString expected;
    };
    // Each case holds one change and the full expected text, and its name goes into the failure
    // message.
    const Case cases[] = {
        {"empty stack", [](auto &f) { f.stack.clear(); },
         QStringLiteral("\n-5\n\nSystem: X (0.0.0, 0)\nSprzęt: Y\n\n\nj\n")},
        {"error 0, empty journal",
         [](auto &f) {
             // The number 0 is still printed, and an empty journal leaves the text ending right
             // after the two blank lines.
             f.errorNumber = 0;
             f.journalTail.clear();
         },
         QStringLiteral("a\nb\n0\n\nSystem: X (0.0.0, 0)\nSprzęt: Y\n\n\n")},
        {"lowest error number", [](auto &f) { f.errorNumber = std::numeric_limits<std::int64_t>::min(); },
         QStringLiteral("a\nb\n-9223372036854775808\n\nSystem: X (0.0.0, 0)\nSprzęt: Y\n\n\nj\n")},
        {"versions and a fractional AppKit number",
         [](auto &f) {
             // The versions are printed joined by dots, and the AppKit number keeps its fraction:
             // 6, 1, 76 and 2299.5 give "(6.1.76, 2299.5)".
             f.ver1 = 6;
             f.ver2 = 1;
             f.ver3 = 76;
             f.appKitVersion = 2299.5;
         },
         QStringLiteral("a\nb\n-5\n\nSystem: X (6.1.76, 2299.5)\nSprzęt: Y\n\n\nj\n")},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh fixture, so one case's change never carries into the next.
        crash::ReportFacts f = fixture();
        c.change(f);
        EXPECT_EQ(crash::reportText(f), c.expected) << c.what;
    }
}

TEST(CrashReport, Base64LinesAre76CharactersJoinedWithCrLf)
{
    // 200 bytes give 268 Base64 characters (67 groups of 4), which is three full lines of 76 and
    // one of 40, so four lines in all.
    const QByteArray bytes(200, 'z');
    const QStringList lines = crash::base64Lines(bytes).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i].size(), 76);
    EXPECT_LE(lines[3].size(), 76);
    // With the breaks removed, the lines must decode back to the same bytes.
    EXPECT_EQ(QByteArray::fromBase64(lines.join(QString()).toLatin1()), bytes);
    // 57 bytes give exactly 76 characters (19 groups), and no CRLF may follow the only line.
    EXPECT_EQ(crash::base64Lines(QByteArray(57, 'z')).size(), 76) << "one full line has no break";
}

TEST(CrashReport, MailLinkIsValidAndDecodesBackToTheReport)
{
    // Polish letters and bytes whose Base64 holds "+", "/" and "=".
    const QString report = crash::reportText(fixture()) + QStringLiteral("zażółć ~~~?>>>\u00FF") + QString(300, u'ą');
    const QUrl link = crash::crashLink(QStringLiteral("box@example.invalid"), QStringLiteral("2.5.0.38"), report);
    ASSERT_TRUE(link.isValid()) << link.errorString().toStdString();
    EXPECT_EQ(link.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(link.path(), QStringLiteral("box@example.invalid"));

    const QByteArray encoded = link.toEncoded();
    // Searching from the '?' checks the query alone. Each of these characters must be
    // percent-encoded there, because a raw '+' can be read back as a space.
    for (const char c : {'+', ' ', '\r', '\n', '/'})
        EXPECT_EQ(encoded.indexOf(c, encoded.indexOf('?')), -1) << "raw " << int(c) << " in the query";

    const QUrlQuery query(link);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded),
              QStringLiteral("Spinacz riraza 2.5.0.38 \u2014 problem"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(QStringLiteral("\r\n")));
    // Removing the CRLF breaks gives one Base64 string to decode.
    const QByteArray base64 = body.toLatin1().replace("\r\n", "");
    // This shows that the input really makes '+' or '/' appear, so their safe round trip is tested
    // and not assumed.
    EXPECT_TRUE(base64.contains('+') || base64.contains('/'));
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(base64)), report);
}

TEST(CrashReport, LongJournalTailIsShortenedFromItsStartToKeepTheLinkOpenable)
{
    // 32,000 three-byte characters would make a link far over the limit of
    // one command-line argument.
    crash::ReportFacts facts = fixture();
    // Each U+2011 takes three bytes in UTF-8, so the tail alone is close to 96,000 bytes before
    // Base64 and percent-encoding make it larger.
    facts.journalTail = QString(31990, u'\u2011') + QStringLiteral("koniec\n");
    const QUrl link = crash::boundedCrashLink(QStringLiteral("box@example.invalid"), QStringLiteral("2.5.0.38"), facts);
    ASSERT_TRUE(link.isValid());
    // The bounded link must fit within kMaxLinkBytes encoded bytes.
    EXPECT_LE(link.toEncoded().size(), crash::kMaxLinkBytes);
    const QString body = QUrlQuery(link).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    const QString report = QString::fromUtf8(QByteArray::fromBase64(body.toLatin1().replace("\r\n", "")));
    crash::ReportFacts noTail = fixture();
    noTail.journalTail.clear();
    // Only the journal is shortened. The text built without a tail must still stand whole at the
    // front.
    EXPECT_TRUE(report.startsWith(crash::reportText(noTail))) << "the stack and system lines are kept";
    // The cut is made at the start of the tail, so its last characters survive.
    EXPECT_TRUE(report.endsWith(QStringLiteral("\u2011koniec\n"))) << "the newest lines are kept";

    // A short report is left whole.
    facts.journalTail = QStringLiteral("kr\u00F3tko\n");
    // When the report fits, the bounded link must equal the plain crashLink of the unchanged text.
    EXPECT_EQ(crash::boundedCrashLink(QStringLiteral("box@example.invalid"), QStringLiteral("2.5.0.38"), facts),
              crash::crashLink(QStringLiteral("box@example.invalid"), QStringLiteral("2.5.0.38"),
                               crash::reportText(facts)));
}

TEST(CrashReport, FeedbackLinkHasOnlyTheSubject)
{
    const QUrl link = crash::feedbackLink(QStringLiteral("box@example.invalid"));
    ASSERT_TRUE(link.isValid());
    // The space in the subject is encoded as %20, and no body parameter is added.
    EXPECT_EQ(link.toEncoded(), QByteArray("mailto:box@example.invalid?Subject=Spinacz%20riraza"));
}

TEST(CrashReport, ProcessorNameFromCpuinfo)
{
    // The value is taken from the "model name" line after its "\t: " and ends at that line's end.
    // Empty input gives an empty string.
    EXPECT_EQ(crash::cpuBrandFrom(QStringLiteral("processor\t: 0\nmodel name\t: Some CPU @ 2.0GHz\nflags\t: x\n")),
              QStringLiteral("Some CPU @ 2.0GHz"));
    EXPECT_EQ(crash::cpuBrandFrom(QString()), QString());
}

TEST(CrashReport, ReportFolderIsBelowTheUsersDataFolder)
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME"), home = qgetenv("HOME");
    struct Case {
        const char *dataHome;
        QString folder;
    };
    const Case cases[] = {
        {"/data/home", QStringLiteral("/data/home/pl.riraza.Spinacz/raporty")},
        // Unset, empty or relative: below the home folder.
        {nullptr, QStringLiteral("/home/u/.local/share/pl.riraza.Spinacz/raporty")},
        {"", QStringLiteral("/home/u/.local/share/pl.riraza.Spinacz/raporty")},
        {"data", QStringLiteral("/home/u/.local/share/pl.riraza.Spinacz/raporty")},
    };
    // A fixed HOME makes the fallback paths for the unset, empty and relative cases predictable.
    qputenv("HOME", "/home/u");
    for (const Case &c : cases) {
        if (c.dataHome)
            qputenv("XDG_DATA_HOME", c.dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        // The folder is always the data home followed by "pl.riraza.Spinacz/raporty".
        EXPECT_EQ(crash::reportFolder(), c.folder) << (c.dataHome ? c.dataHome : "(unset)");
    }
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("HOME", home);
}

TEST(CrashReport, EachReportIsANewFileTheUserAloneCanRead)
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    QTemporaryDir dir;
    // The "nowy" subfolder does not exist yet, so saveReport must create the folders on its own.
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/nowy")).toLocal8Bit());
    QString error;
    const QString first = crash::saveReport(QStringLiteral("box@example.invalid"), QStringLiteral("2.5.0.38"),
                                            QStringLiteral("pierwszy\n"), error);
    const QString second = crash::saveReport(QStringLiteral("box@example.invalid"), QStringLiteral("2.5.0.38"),
                                             QStringLiteral("drugi\n"), error);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    ASSERT_FALSE(second.isEmpty()) << error.toStdString();
    // Two saves in a row must give two distinct paths, so no report overwrites another.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(crash::reportFolder() + u'/'));
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The file starts with "Do:" and the address, then "Temat:" and the subject, then a blank line
    // and the report.
    EXPECT_EQ(QString::fromUtf8(a.readAll()),
              QStringLiteral("Do: box@example.invalid\nTemat: Spinacz riraza 2.5.0.38 \u2014 problem\n\npierwszy\n"));
    EXPECT_TRUE(QString::fromUtf8(b.readAll()).endsWith(QStringLiteral("\n\ndrugi\n")));
    // Removing the user bits, which vary with the running user, must leave only owner read and
    // write: no group, other or execute bits.
    EXPECT_EQ(a.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A folder that cannot be made: no file, and the reason.
    QFile blocker(dir.path() + QStringLiteral("/plik"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // With a regular file where the data folder should be, the report folder cannot be created
    // below it.
    qputenv("XDG_DATA_HOME", blocker.fileName().toLocal8Bit());
    error.clear();
    EXPECT_TRUE(crash::saveReport(QStringLiteral("box@example.invalid"), QStringLiteral("2.5.0.38"),
                                  QStringLiteral("x"), error)
                    .isEmpty());
    // When saving fails, an empty path is returned and the reason is put into error.
    EXPECT_FALSE(error.isEmpty());
    qputenv("XDG_DATA_HOME", dataHome);
}

} // namespace
