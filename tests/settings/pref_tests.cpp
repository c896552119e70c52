/*
 * Tests PREF against a key-value backend: number parsing and formatting that ignore the C locale,
 * reads that fall back to a default and journal what they found, and writes that commit at once
 * or, inside a Transaction, once at its end. Failures go to the journal and the system log rather
 * than being thrown. The Pref fixture hands PREF an in-memory backend through the store factory
 * and records both logs. PrefFile clears the factory so PREF opens the JSON file under a private
 * XDG_CONFIG_HOME. That lets the tests check the file path, round trips of awkward text, corrupt
 * files, refused commits, saves killed midway and the cleanup of temporary files.
 */
#include "settings/PREF.h"

#include "platform/Exceptions.h"
#include "platform/SystemLog.h"
#include "settings/GEMDOS.h"
#include "tests/support/TestEnv.h"
#include "tests/support/MemoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Splits the whole journal at line feeds; each line is expected to end with one, so the split
// leaves a trailing empty string to drop, and an empty journal gives an empty list.
QStringList journalLines()
{
    QStringList lines = GEMDOS::dziennik_all().split(u'\n');
    lines.removeLast(); // after the last line feed
    return lines;
}

// Records the system log and the journal; PREF opens the in-memory store.
class Pref : public ::testing::Test {
protected:
    // The factory is set and the journal cleared before any test calls PREF::init, and the sink
    // that setSystemLogSink returns is kept so TearDown can put it back.
    void SetUp() override
    {
        mem = std::make_shared<store::MemoryBackend>();
        // Every init gets the same mem, so a test can look into what PREF wrote and call init
        // again without losing values.
        PREF::setStoreFactoryForTesting([this] { return mem; });
        GEMDOS::clearJournalForTesting();
        syslog = std::make_shared<platform::RecordingSystemLog>();
        previousLog = platform::setSystemLogSink(syslog);
    }
    void TearDown() override
    {
        // Clearing the factory and resetting cfp undo SetUp so no store carries into the next
        // test; the journal is cleared last so nothing logged during teardown remains.
        PREF::setStoreFactoryForTesting({});
        PREF::cfp.reset();
        platform::setSystemLogSink(previousLog);
        GEMDOS::clearJournalForTesting();
    }
    // Clears the journal after init so the line init writes about its own outcome does not appear
    // in a test's journal checks.
    void openStore()
    {
        PREF::init();
        GEMDOS::clearJournalForTesting();
    }
    std::shared_ptr<store::MemoryBackend> mem;
    std::shared_ptr<platform::RecordingSystemLog> syslog;
    std::shared_ptr<platform::SystemLogSink> previousLog;
};

// ------------------------------------------------------------ numbers

TEST(PrefNumbers, ParseReadsTheLeadingDecimalNumber)
{
    // Leading spaces and tabs are skipped (NBSP is not), then an optional sign, digits with at
    // most one dot and an optional exponent; anything else ends the number and no number gives 0.
    // So "1e" reads as 1 and "1,5" as 1. Hex, nan and infinities give 0, overflow clamps to plus
    // or minus DBL_MAX, and underflow gives 0.
    const struct {
        const char16_t *text;
        double value;
    } cases[] = {
        {u"", 0},          {u"1.9", 1.9},       {u"-1.7", -1.7},
        {u"abc", 0},       {u"  12", 12},       {u"\t+5", 5},
        {u".5", 0.5},      {u"5.", 5},          {u".", 0},
        {u"-", 0},         {u"1,5", 1},         {u"12abc", 12},
        {u"1e3", 1000},    {u"2.5E-1", 0.25},   {u"1e", 1},
        {u"0x10", 0},      {u"nan", 0},         {u"inf", 0},
        {u"-Infinity", 0}, {u"1e400", DBL_MAX}, {u"-1e400", -DBL_MAX},
        {u"1e-400", 0},    {u"\u00A012", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PREF::parseNumber(QStringView(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

// Every written number must read back equal: 1e20 is spelt out with twenty zeros, -1.25e-3 becomes
// -0.00125, and -0.0 becomes "0", whose parsed 0.0 compares equal to -0.0.
TEST(PrefNumbers, TextHasNoExponentNoTrailingZerosAndNoMinusZero)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {461.5, "461.5"},       {-25, "-25"}, {700, "700"},
        {1e6, "1000000"},       {-0.0, "0"},  {0, "0"},
        {1.9, "1.9"},           {0.1, "0.1"}, {1e20, "100000000000000000000"},
        {-1.25e-3, "-0.00125"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PREF::numberText(c.value), QLatin1String(c.text));
        EXPECT_EQ(PREF::parseNumber(PREF::numberText(c.value)), c.value) << c.text;
    }
}

TEST_F(Pref, NumbersIgnoreThePolishLocale)
{
    // The name is copied into a std::string because, by the C standard, a later setlocale call may
    // overwrite the string the returned pointer points to.
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    bool polish = false;
    // Locale names differ between systems, so three spellings are tried and the first that
    // setlocale accepts is kept.
    for (const char *name : {"pl_PL.UTF-8", "pl_PL.utf8", "pl_PL"})
        if (std::setlocale(LC_ALL, name)) {
            polish = true;
            break;
        }
    if (!polish)
        GTEST_SKIP() << "no Polish locale on this machine";
    // Confirms the switched locale really uses a comma as decimal point, so a locale-dependent
    // conversion would show in the results below.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    openStore();
    PREF::write(QStringLiteral("x"), 461.5);
    PREF::writeString(QStringLiteral("y"), QStringLiteral("1.9"));
    // All results are taken while the Polish locale is active, and the locale is put back before
    // any check runs.
    const QString stored = mem->committed.value(QStringLiteral("x")).toString();
    const double x = PREF::readDouble(QStringLiteral("x"), 0);
    const double y = PREF::readDouble(QStringLiteral("y"), 0);
    const double comma = PREF::parseNumber(u"1,9");
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_EQ(stored, QStringLiteral("461.5"));
    EXPECT_EQ(x, 461.5);
    EXPECT_EQ(y, 1.9);
    // Even under this locale a comma ends the number: "1,9" gives 1, not 1.9.
    EXPECT_EQ(comma, 1);
}

// ------------------------------------------------------------ reads

TEST_F(Pref, ReadsAnswerTheStoredTextOrTheDefaultAndJournalIt)
{
    // The values are put before openStore, as for a store that already holds them when PREF
    // starts.
    mem->put(QStringLiteral("fraction"), QStringLiteral("1.9"));
    mem->put(QStringLiteral("empty"), QString());
    mem->put(QStringLiteral("words"), QStringLiteral("abc"));
    mem->put(QStringLiteral("fontSize"), 42); // a number put there by another tool
    mem->put(QStringLiteral("flag"), true);
    openStore();

    // An absent key, and one holding a non-text value such as 42, returns the default with two
    // journal lines. A stored text returns its parsed number. As the cases show, "" and "abc" add
    // a second line with the parsed 0. "empty" gives 0, not its default 13, because an empty text
    // still counts as present.
    const struct {
        const char *key;
        double defaultValue;
        double result;
        QStringList journal;
    } cases[] = {
        {"absent",
         13,
         13,
         {QStringLiteral("Pozycja absent nie ma wartości, więc przyjmuję 13"),
          QStringLiteral("PREF.readDouble: 13 (absent)")}},
        {"window-prefs-x",
         461.5,
         461.5,
         {QStringLiteral("Pozycja window-prefs-x nie ma wartości, więc przyjmuję 461.5"),
          QStringLiteral("PREF.readDouble: 461.5 (window-prefs-x)")}},
        {"fraction", 0, 1.9, {QStringLiteral("PREF.readDouble: 1.9 (fraction)")}},
        {"empty", 13, 0, {QStringLiteral("PREF.readDouble:  (empty)"), QStringLiteral("PREF.readDouble: 0 (empty)")}},
        {"words", 1, 0, {QStringLiteral("PREF.readDouble: abc (words)"), QStringLiteral("PREF.readDouble: 0 (words)")}},
        {"fontSize",
         13,
         13,
         {QStringLiteral("Pozycja fontSize nie ma wartości, więc przyjmuję 13"),
          QStringLiteral("PREF.readDouble: 13 (fontSize)")}},
    };
    for (const auto &c : cases) {
        // Cleared per case so the journal holds only the lines of that case's read.
        GEMDOS::clearJournalForTesting();
        EXPECT_EQ(PREF::readDouble(QString::fromLatin1(c.key), c.defaultValue), c.result) << c.key;
        EXPECT_EQ(journalLines(), c.journal) << c.key;
    }

    // readString gives an empty string both for an absent key and for a non-text value such as
    // true; only the journal line sets these apart from a stored empty text.
    const struct {
        const char *key;
        bool present;
        const char16_t *result;
        const char16_t *journal;
    } texts[] = {
        {"fraza-0", false, u"", u"Pozycja fraza-0 nie ma wartości"},
        {"empty", true, u"", u"PREF.readString:  (empty)"},
        {"fraction", true, u"1.9", u"PREF.readString: 1.9 (fraction)"},
        {"flag", false, u"", u"Pozycja flag nie ma wartości"},
    };
    for (const auto &t : texts) {
        GEMDOS::clearJournalForTesting();
        EXPECT_EQ(PREF::readString(QString::fromLatin1(t.key)), QString::fromUtf16(t.result)) << t.key;
        EXPECT_EQ(journalLines(), QStringList{QString::fromUtf16(t.journal)}) << t.key;
    }
}

// No init has run, so PREF has no store: each call throws and nothing reaches mem.
TEST_F(Pref, WithoutAStoreEveryOperationRaisesNilObject)
{
    EXPECT_THROW(PREF::readDouble(QStringLiteral("a"), 1), rt::NilObjectException);
    EXPECT_THROW(PREF::readString(QStringLiteral("a")), rt::NilObjectException);
    EXPECT_THROW(PREF::write(QStringLiteral("a"), 1), rt::NilObjectException);
    EXPECT_THROW(PREF::writeString(QStringLiteral("a"), QStringLiteral("b")), rt::NilObjectException);
    EXPECT_TRUE(mem->sets.empty());

    // A factory returning a null pointer makes init fail; the failure is journalled, not thrown,
    // and later calls still throw NilObjectException.
    PREF::setStoreFactoryForTesting([] { return std::shared_ptr<store::Backend>(); });
    PREF::init();
    EXPECT_EQ(journalLines(), QStringList{QStringLiteral("Nie udało się zainicjować preferencji. To źle.")});
    EXPECT_THROW(PREF::readString(QStringLiteral("a")), rt::NilObjectException);

    PREF::setStoreFactoryForTesting([this] { return mem; });
    GEMDOS::clearJournalForTesting();
    // A later init with a working factory succeeds, so init can be called again after a failure.
    PREF::init();
    EXPECT_EQ(journalLines(), QStringList{QStringLiteral("Preferencje zostały zainicjowane prawidłowo.")});
}

// ------------------------------------------------------------ writes

TEST_F(Pref, EveryWriteCommitsAndAFailedCommitIsLoggedNotRaised)
{
    openStore();
    // failCommits counts commits from 1: {2} fails the second, the writeString of fraza-0, while
    // the first and third commit normally.
    mem->failCommits = {2};
    PREF::write(QStringLiteral("window-main-x"), -25);
    EXPECT_NO_THROW(PREF::writeString(QStringLiteral("fraza-0"), QStringLiteral("Apple ID")));
    PREF::write(QStringLiteral("fontSize"), 13);

    // All three writes reach a commit, failed or not; the failed one gives one journal line and
    // one system log line naming the backend and the cause.
    EXPECT_EQ(mem->commits, 3);
    EXPECT_EQ(mem->committed.value(QStringLiteral("window-main-x")).toString(), QStringLiteral("-25"));
    EXPECT_EQ(mem->committed.value(QStringLiteral("fontSize")).toString(), QStringLiteral("13"));
    EXPECT_EQ(journalLines(), QStringList{QStringLiteral("Upsik, nie udało się zapisać fraza-0.")});
    ASSERT_EQ(syslog->lines.size(), 1u);
    EXPECT_TRUE(syslog->lines[0].contains(QStringLiteral("memory"))) << syslog->lines[0].toStdString();
    EXPECT_TRUE(syslog->lines[0].contains(QStringLiteral("injected failure of commit 2")));
}

TEST_F(Pref, TransactionCommitsOnceAtTheEndOrKeepsTheOldValues)
{
    mem->put(QStringLiteral("a"), QStringLiteral("old a"));
    mem->put(QStringLiteral("b"), QStringLiteral("old b"));
    // Snapshot of what is committed, to show afterwards that the failed transaction changed
    // nothing.
    const QJsonObject before = mem->committed;
    openStore();

    { // a failing commit: the store keeps the old values, each key is journalled
        mem->failCommits = {1};
        // Inside a Transaction each write is held back, so the commit count stays 0 until
        // t.commit.
        PREF::Transaction t;
        PREF::writeString(QStringLiteral("a"), QStringLiteral("new a"));
        PREF::write(QStringLiteral("b"), 2);
        EXPECT_EQ(mem->commits, 0);
        t.commit();
    }
    EXPECT_EQ(mem->commits, 1);
    EXPECT_EQ(mem->committed, before);
    // The failed transaction commit journals one line per key written in it, in write order, but
    // gives the system log a single line.
    EXPECT_EQ(journalLines(), (QStringList{QStringLiteral("Upsik, nie udało się zapisać a."),
                                           QStringLiteral("Upsik, nie udało się zapisać b.")}));
    EXPECT_EQ(syslog->lines.size(), 1u);

    // A failure on the way: nothing reaches the store, not even later.
    mem->discardPending();
    // The throw leaves the Transaction before commit; its destructor must neither commit nor leave
    // "half" waiting for a later commit.
    try {
        PREF::Transaction t;
        PREF::writeString(QStringLiteral("a"), QStringLiteral("half"));
        throw rt::RuntimeException("failure in the middle");
    } catch (const rt::RuntimeException &) {
    }
    EXPECT_EQ(mem->commits, 1);
    // A plain write outside any transaction commits at once; had "half" still been waiting, it
    // would be committed along with c, which the next check rules out.
    PREF::writeString(QStringLiteral("c"), QStringLiteral("c"));
    EXPECT_EQ(mem->committed.value(QStringLiteral("a")).toString(), QStringLiteral("old a"));

    {
        PREF::Transaction t;
        PREF::writeString(QStringLiteral("a"), QStringLiteral("new a"));
        PREF::writeString(QStringLiteral("b"), QStringLiteral("new b"));
        t.commit();
    }
    // Three commits so far: the failed transaction, the plain write of c, and this transaction.
    EXPECT_EQ(mem->commits, 3);
    EXPECT_EQ(mem->committed.value(QStringLiteral("b")).toString(), QStringLiteral("new b"));
}

// ------------------------------------------------------------ the file

// The real JSON file in a private config folder.
class PrefFile : public Pref {
protected:
    // The base SetUp runs first for the log recording, then the factory is cleared so PREF opens
    // the real file store instead of mem.
    void SetUp() override
    {
        Pref::SetUp();
        PREF::setStoreFactoryForTesting({});
        ASSERT_TRUE(dir.isValid());
        // With the config home in the temporary directory, the file is
        // dir/SPINACZ_APP_ID/preferences.json, which path spells out for the tests.
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        path = dir.path() + QStringLiteral("/" SPINACZ_APP_ID "/preferences.json");
    }
    void TearDown() override
    {
        // Puts back the config home that testenv::configHome() gives, before the base TearDown
        // drops the store.
        qputenv("XDG_CONFIG_HOME", testenv::configHome().toLocal8Bit());
        Pref::TearDown();
    }
    void putFile(const QByteArray &content)
    {
        // Creates the app folder first, as it does not yet exist in a fresh temporary directory.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A missing or unreadable file reads as empty, so a comparison with expected content fails
    // instead of throwing.
    QByteArray fileContent(const QString &p) const
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(PrefFile, PathFollowsXdgConfigHomeElseHome)
{
    // HOME is saved and set to a fixed path so the fallback path is known; it is restored at the
    // end.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/home/ktos");
    EXPECT_EQ(store::preferencesPath(), path);
    // An empty XDG_CONFIG_HOME is treated like an unset one: both fall back to HOME/.config.
    qputenv("XDG_CONFIG_HOME", "");
    EXPECT_EQ(store::preferencesPath(), QStringLiteral("/home/ktos/.config/" SPINACZ_APP_ID "/preferences.json"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(store::preferencesPath(), QStringLiteral("/home/ktos/.config/" SPINACZ_APP_ID "/preferences.json"));
    qputenv("HOME", home);
}

TEST_F(PrefFile, AwkwardTextsAndKeysSurviveTheFile)
{
    // Values of kinds PREF never writes, a JSON number and an array, must survive PREF's writes of
    // other keys.
    putFile(R"({"liczba": 5, "lista": [1, 2]})"); // values another tool put there
    const std::pair<QString, QString> entries[] = {
        {QStringLiteral("zawsze\u0141\u0105cz"), QStringLiteral("1")},
        {QStringLiteral("u\u017Cywaj NBSP"), QStringLiteral("a\u00A0b")},
        {QStringLiteral("fraza-0"), QStringLiteral("line one\nline two\r\n")},
        {QStringLiteral("fraza-1"), QStringLiteral("\"quoted\" and \\back\\slash")},
        {QStringLiteral("fraza-2"), QStringLiteral("%@ {var} %1$s")},
        {QStringLiteral("fraza-3"), QStringLiteral("\U0001F600 emoji \u2011 \u2026")},
        {QStringLiteral("fraza-4"), QStringLiteral("  spaces  ")},
        {QStringLiteral("fraza-5"), QString()},
    };
    PREF::init();
    for (const auto &[key, value] : entries)
        PREF::writeString(key, value);
    // Each writeString commits at once, and any failed commit would add a system log line.
    EXPECT_TRUE(syslog->lines.empty());

    PREF::init(); // reads the file anew
    for (const auto &[key, value] : entries)
        EXPECT_EQ(PREF::readString(key), value) << key.toStdString();
    EXPECT_EQ(PREF::readDouble(QStringLiteral("fraza-5"), 7), 0) << "a stored empty text is not an absent key";
    EXPECT_EQ(PREF::readDouble(QStringLiteral("liczba"), 7), 7) << "a number is not a text";

    // The file is parsed directly, without PREF, to check what is on disk.
    const QJsonObject onDisk = QJsonDocument::fromJson(fileContent(path)).object();
    EXPECT_EQ(onDisk.value(QStringLiteral("liczba")), QJsonValue(5)) << "values of other tools are kept";
    EXPECT_TRUE(onDisk.value(QStringLiteral("lista")).isArray());
    EXPECT_EQ(onDisk.value(QStringLiteral("zawsze\u0141\u0105cz")), QJsonValue(QStringLiteral("1")));
}

TEST_F(PrefFile, AFileThatIsNoJsonObjectIsMovedAsideAndTheStoreStartsEmpty)
{
    // Three bad contents: a JSON object cut short, a valid JSON array, and an empty file; none of
    // them parses to an object.
    for (const QByteArray &bad : {QByteArray("{\"fontSize\": \"13\""), QByteArray("[\"13\"]"), QByteArray()}) {
        // The app folder is removed each round so exactly one moved-aside file can be found.
        QDir(dir.path() + QStringLiteral("/" SPINACZ_APP_ID)).removeRecursively();
        syslog->lines.clear();
        putFile(bad);

        PREF::init();
        EXPECT_EQ(PREF::readDouble(QStringLiteral("fontSize"), 13), 13);
        // The moved-aside copy keeps the original bytes under a name starting
        // preferences.json.corrupt-; its suffix varies, hence the wildcard.
        const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                      .entryList({QStringLiteral("preferences.json.corrupt-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << bad.toStdString();
        EXPECT_EQ(fileContent(QFileInfo(path).absolutePath() + u'/' + aside[0]), bad);
        ASSERT_EQ(syslog->lines.size(), 1u);
        // The single system log line names the path of the bad file.
        EXPECT_TRUE(syslog->lines[0].contains(path));

        // The first write after a corrupt start makes a new file holding only that key.
        PREF::writeString(QStringLiteral("fraza-0"), QStringLiteral("Apple ID"));
        const QJsonDocument doc = QJsonDocument::fromJson(fileContent(path));
        EXPECT_EQ(doc.object(), (QJsonObject{{QStringLiteral("fraza-0"), QStringLiteral("Apple ID")}}));
    }
}

TEST_F(PrefFile, AFailedCommitOnDiskIsLoggedWithThePath)
{
    // The config folder is a plain file, so the store's folder cannot be made.
    QFile blocker(dir.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // XDG_CONFIG_HOME now names a plain file, so the app folder below it cannot be created when
    // the commit runs.
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toLocal8Bit());

    PREF::init();
    GEMDOS::clearJournalForTesting();
    // The write does not throw; the failure goes to the journal and to a system log line naming
    // the blocking path.
    EXPECT_NO_THROW(PREF::write(QStringLiteral("fontSize"), 13));
    EXPECT_EQ(journalLines(), QStringList{QStringLiteral("Upsik, nie udało się zapisać fontSize.")});
    ASSERT_EQ(syslog->lines.size(), 1u);
    EXPECT_TRUE(syslog->lines[0].contains(blocker.fileName())) << syslog->lines[0].toStdString();
}

// A commit the file system refuses says why, as the user can act on it, and
// leaves what is stored as it was. (A full disk is told by the errno table:
// the test cannot fill one.)
TEST_F(PrefFile, AFailedCommitSaysWhyAndLeavesTheOldFile)
{
    using store::CommitFailure;
    const QString folder = QFileInfo(path).absolutePath();
    // Each case spoils the app folder in one way and expects commit to fail with that
    // CommitFailure while the old file stays byte for byte. It then removes the cause and expects
    // the same backend to commit.
    const struct {
        const char *what;
        std::function<void()> make;
        CommitFailure failure;
        bool needsUserRights;
    } cases[] = {
        {"a plain file in the folder's place",
         [&] {
             QFile f(folder);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         CommitFailure::NotAFolder, false},
        {"a link to a missing folder",
         [&] { ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/gone/away"), folder)); }, CommitFailure::NoFolder,
         false},
        {"a folder that may not be written",
         [&] {
             putFile(R"({"fontSize": "12"})");
             // 0555 leaves read and search but no write on the folder, so no new file can be
             // created in it.
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
         },
         CommitFailure::NoPermission, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsUserRights && ::geteuid() == 0)
            continue; // root writes anywhere
        // An ASSERT inside a lambda only returns from the lambda, so ASSERT_NO_FATAL_FAILURE turns
        // a failed setup into a failure of this test.
        ASSERT_NO_FATAL_FAILURE(c.make());
        // The file's bytes before the commit, or empty when there is no file, as in the first two
        // cases.
        const QByteArray before = QFile::exists(path) ? [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }() : QByteArray();
        // The backend is built directly, without PREF, so lastFailure and lastError can be read
        // after the commit.
        store::JsonFileBackend backend(path);
        backend.set(QStringLiteral("fontSize"), QStringLiteral("15"));
        EXPECT_FALSE(backend.commit());
        EXPECT_EQ(backend.lastFailure(), c.failure) << backend.lastError().toStdString();
        QFile after(path);
        EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), before);

        ::chmod(QFile::encodeName(folder).constData(), 0755);
        // A real folder is removed with its content; a plain file or a link is removed as one
        // entry, so a link's missing target is not followed.
        QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink() ? (void)QDir(folder).removeRecursively()
                                                                    : (void)QFile::remove(folder);
        // With the cause gone the same backend object commits and lastFailure goes back to None.
        EXPECT_TRUE(backend.commit()) << "once the cause is gone: " << backend.lastError().toStdString();
        EXPECT_EQ(backend.lastFailure(), CommitFailure::None);
        QDir(folder).removeRecursively();
    }
    // failureOfErrno is checked on its own for errors the test cannot bring about: ENOSPC and
    // EDQUOT both map to NoSpace, and an errno not listed, EIO here, maps to Other.
    const std::pair<int, CommitFailure> errnos[] = {
        {ENOSPC, CommitFailure::NoSpace}, {EDQUOT, CommitFailure::NoSpace},     {EACCES, CommitFailure::NoPermission},
        {EROFS, CommitFailure::ReadOnly}, {ENOTDIR, CommitFailure::NotAFolder}, {ENOENT, CommitFailure::NoFolder},
        {EIO, CommitFailure::Other},
    };
    for (const auto &[err, failure] : errnos)
        EXPECT_EQ(store::failureOfErrno(err), failure) << err;
}

// A process killed at any moment of a save leaves the old file or the new
// one, whole.
TEST_F(PrefFile, KilledInTheMiddleOfSavesTheFileIsOldOrNewNeverMixed)
{
    // Each save writes 1500 keys whose values all start with one letter, so a file mixing two
    // saves would hold values with both letters.
    constexpr int keys = 1500;
    auto saveAll = [](const QString &letter) {
        PREF::init();
        PREF::Transaction t;
        for (int i = 0; i < keys; ++i)
            PREF::writeString(QStringLiteral("k") + QString::number(i), letter + QString(40, u'.'));
        t.commit();
    };
    saveAll(QStringLiteral("A"));

    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop: it saves B and A in turn until killed, so the kill
        // lands at an arbitrary point of that stream of saves.
        if (child == 0) {
            for (int n = 0;; ++n)
                saveAll(n % 2 ? QStringLiteral("A") : QStringLiteral("B"));
        }
        if (round % 2) {
            // Every other round ends the save while its temporary file is there.
            const QDir folder(QFileInfo(path).absolutePath());
            // Polls for a saving- temporary file for at most 200000 listings; the kill follows
            // whether or not one was seen.
            for (int wait = 0; wait < 200000; ++wait)
                if (!folder.entryList({QStringLiteral("preferences.json.saving-*")}, QDir::Files).isEmpty())
                    break;
        } else {
            ::usleep(static_cast<useconds_t>(3000 + round * 4000));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // WIFSIGNALED confirms the child died by the signal rather than exiting.
        ASSERT_TRUE(WIFSIGNALED(status));

        QJsonParseError err{};
        const QJsonObject stored = QJsonDocument::fromJson(fileContent(path), &err).object();
        ASSERT_EQ(err.error, QJsonParseError::NoError) << "round " << round;
        // A whole file from either save has exactly 1500 keys, all equal to k0's value; a cut or
        // mixed file fails one of these checks.
        ASSERT_EQ(stored.size(), keys);
        const QString first = stored.value(QStringLiteral("k0")).toString();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            ASSERT_EQ(it.value().toString(), first) << "round " << round << ", " << it.key().toStdString();

        // The next save clears what the killed one left behind.
        saveAll(QStringLiteral("A"));
        // After a complete save only preferences.json remains, hidden files included: the killed
        // save's temporary file is gone.
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("preferences.json")})
            << "round " << round;
    }
}

// Only temporary files of this file's saves, and only those no save holds
// any more, are removed; a file of the user's that looks alike stays.
TEST_F(PrefFile, ASaveRemovesOnlyTheStaleTemporaryFilesOfItsOwnFile)
{
    putFile("{}");
    const QString folder = QFileInfo(path).absolutePath();
    // Four files that must stay: another file's temporary file, a backup, a saving- name with a
    // seven-character suffix, and one held locked. Two more saving- files are stale and must go.
    const QStringList kept = {QStringLiteral("inny.json.saving-AbC123"), QStringLiteral("preferences.json.backup"),
                              QStringLiteral("preferences.json.saving-1234567"),
                              QStringLiteral("preferences.json.saving-InUse1")};
    for (const QString &name : kept + QStringList{QStringLiteral("preferences.json.saving-AbC123"),
                                                  QStringLiteral("preferences.json.saving-zz9ZZ9")}) {
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A save in progress elsewhere holds its temporary file locked.
    const int inUse = ::open(QFile::encodeName(folder + QStringLiteral("/preferences.json.saving-InUse1")).constData(),
                             O_RDONLY | O_CLOEXEC);
    ASSERT_GE(inUse, 0);
    // The exclusive flock marks this temporary file as held by a save in progress, so the save
    // here must leave it.
    ASSERT_EQ(::flock(inUse, LOCK_EX), 0);

    PREF::init();
    // The commit of this single write is expected to remove the two stale temporary files.
    PREF::writeString(QStringLiteral("a"), QStringLiteral("b"));
    ::close(inUse);

    QStringList expected = kept;
    expected << QStringLiteral("preferences.json");
    expected.sort();
    // Both sides are sorted by name, and Hidden is included so a leftover dot file would show too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    EXPECT_TRUE(syslog->lines.empty());
}

} // namespace
