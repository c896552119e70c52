/*
 * Tests prefs, which loads prefs::g and the AES window table from PREF with wczytaj, writes them
 * back with zapisz and resets them with wyzeruj. The Settings fixture gives each test a fresh
 * model and table, an in-memory backend whose openings opened counts, one fixed screen, and
 * recorded logs. useFile and the last tests switch PREF to the real JSON file. The tests pin the
 * exact order of keys read and written and the load rules for switches, numbers, lists and
 * replacement pairs. They also check that a save happens only once a load has completed, and that
 * values survive round trips through memory and through awkward files on disk.
 */
#include "settings/prefs.h"

#include "platform/Exceptions.h"
#include "platform/Screens.h"
#include "platform/SystemLog.h"
#include "settings/AESTable.h"
#include "settings/GEMDOS.h"
#include "settings/PREF.h"
#include "tests/support/TestEnv.h"
#include "tests/support/MemoryStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/fsuid.h>
#include <unistd.h>

namespace {

using prefs::Model;

// Compares a window slot's four AES values at once, and prints them through operator<< when an
// EXPECT_EQ fails.
struct Geometry {
    std::int64_t x, y, w, h;
    bool operator==(const Geometry &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Geometry &g)
{
    return os << "(" << g.x << ", " << g.y << ", " << g.w << ", " << g.h << ")";
}

// Gathers AES::x, y, w and h of slot n into one Geometry for a single comparison.
Geometry slot(std::int64_t n)
{
    return {AES::x(n), AES::y(n), AES::w(n), AES::h(n)};
}

// Builds a QStringList from UTF-16 literals so non-ASCII entries can be written with escapes.
QStringList list(std::initializer_list<const char16_t *> entries)
{
    QStringList out;
    for (const char16_t *e : entries)
        out << QString::fromUtf16(e);
    return out;
}

// The lists a load from an empty store is expected to give; the reset is expected to restore frazy
// and wifi to these too.
const QStringList kFrazyDefaults = list({u"Apple ID", u"Apple Pay", u"Apple Watch", u"Formu\u0142a 1",
                                         u"Meta Quest Pro", u"QOR Player"});
const QStringList kWifiDefaults = list({u"Wi-Fi", u"USB-C", u"SMS-y", u"SMS-a", u"SMS-\u00F3w"});
const QStringList kWarningDefaults = list({u"napewno", u"na prawd\u0119"});

// Every stored switch with its key, spelt out here on its own so that a
// misspelt key in the program shows.
const std::pair<const char16_t *, bool Model::*> kSwitches[] = {
    {u"spinajZnaki", &Model::spinajZnaki},
    {u"zawsze\u0141\u0105cz", &Model::zawszeŁącz},
    {u"usuwajTwardeSpacje", &Model::usuwajTwardeSpacje},
    {u"u\u017CywajNBSP", &Model::używajNBSP},
    {u"afterNumbers", &Model::afterNumbers},
    {u"afterVariables", &Model::afterVariables},
    {u"varA", &Model::varA},
    {u"varB", &Model::varB},
    {u"onlyAfterOgonki", &Model::onlyAfterOgonki},
    {u"fixCase", &Model::fixCase},
    {u"fixWifiCase", &Model::fixWifiCase},
    {u"nonbreakingHyphen", &Model::nonbreakingHyphen},
    {u"watchForPhrases", &Model::watchForPhrases},
    {u"underlineMistakes", &Model::underlineMistakes},
    {u"modifyPhrases", &Model::modifyPhrases},
    {u"ignoreHTML", &Model::ignoreHTML},
    {u"hideWindow", &Model::hideWindow},
    {u"checkForUpdates", &Model::sprawdzajUaktualnienia},
};

// A fresh model and geometry table, the in-memory store, one 1440 x 900
// screen whose available area leaves out a 25-point menu bar, and recorded
// system log and journal.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // prefs::g and the AES table are reset before the backend is made, so no state of a
        // previous test reaches a load.
        prefs::g = Model{};
        AES::resetTableForTesting();
        mem = std::make_shared<store::MemoryBackend>();
        // opened counts how often PREF asks the factory for a store, which shows whether an
        // operation opened a store at all.
        PREF::setStoreFactoryForTesting([this] {
            ++opened;
            return mem;
        });
        platform::setScreensForTesting([] {
            return std::vector<platform::ScreenInfo>{{0, 0, 1440, 900, 0, 25, 1440, 875}};
        });
        GEMDOS::clearJournalForTesting();
        syslog = std::make_shared<platform::RecordingSystemLog>();
        previousLog = platform::setSystemLogSink(syslog);
    }
    void TearDown() override
    {
        // XDG_CONFIG_HOME is restored here because useFile and the file tests change it.
        qputenv("XDG_CONFIG_HOME", testenv::configHome().toLocal8Bit());
        platform::setSystemLogSink(previousLog);
        platform::setScreensForTesting({});
        PREF::setStoreFactoryForTesting({});
        PREF::cfp.reset();
        prefs::g = Model{};
        AES::resetTableForTesting();
        GEMDOS::clearJournalForTesting();
    }
    void put(const QString &key, const QJsonValue &value) { mem->put(key, value); }
    // Switches to the real preferences file in a private folder, holding the
    // given content.
    void useFile(const QJsonObject &content)
    {
        // Points the config home at fileDir, then clears the factory so the next load opens the
        // JSON file at store::preferencesPath instead of mem.
        ASSERT_TRUE(fileDir.isValid());
        qputenv("XDG_CONFIG_HOME", fileDir.path().toLocal8Bit());
        PREF::setStoreFactoryForTesting({});
        const QString path = store::preferencesPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written as formatted JSON over any earlier file.
        file.write(QJsonDocument(content).toJson());
    }
    // What the last successful commit left in mem for key; undefined when the key was never
    // committed.
    QJsonValue saved(const QString &key) const { return mem->committed.value(key); }
    // Forgets the model and loads it again from the store.
    void reload()
    {
        // Clearing prefs::g first means every field after the load comes from the store or a
        // default, not from earlier state.
        prefs::g = Model{};
        prefs::wczytaj();
    }

    std::shared_ptr<store::MemoryBackend> mem;
    QTemporaryDir fileDir;
    int opened = 0;
    std::shared_ptr<platform::RecordingSystemLog> syslog;
    std::shared_ptr<platform::SystemLogSink> previousLog;
};

// ------------------------------------------------------------ start and load

TEST_F(Settings, AFreshProcessHasTheStartValues)
{
    const Model m;
    for (const auto &[key, field] : kSwitches) {
        const bool onAtStart = QStringView(key) == u"spinajZnaki" || QStringView(key) == u"checkForUpdates";
        EXPECT_EQ(m.*field, onAtStart) << QString::fromUtf16(key).toStdString();
    }
    EXPECT_FALSE(m.addNonBreakingSpaces);
    EXPECT_EQ(m.fontSize, 0);
    EXPECT_TRUE(m.frazy.isEmpty() && m.wifi.isEmpty() && m.warning.isEmpty());
    EXPECT_TRUE(m.modifySource.isEmpty() && m.modifyTarget.isEmpty());
    // wczytane is false until a load completes; the save tests show zapisz writes nothing while it
    // is false.
    EXPECT_FALSE(m.wczytane);
}

TEST_F(Settings, FirstStartWithAnEmptyStoreTakesEveryDefault)
{
    prefs::wczytaj();
    const Model &m = prefs::g;

    // On the 1440 by 900 screen the prefs window is centred: (1440 - 517) / 2 = 461.5 cut to 461,
    // and (900 - 166) / 2 = 367.
    EXPECT_EQ(slot(AES::kWinPrefs), (Geometry{461, 367, 517, 166}));
    EXPECT_EQ(slot(AES::kWinHelp), (Geometry{840, 380, 600, 520}));
    EXPECT_EQ(slot(AES::kWinMain), (Geometry{30, 70, 700, 342}));
    for (const auto &[key, field] : kSwitches) {
        const QStringView k(key);
        // After a load seven switches default to on, against two in a fresh Model.
        const bool onByDefault = k == u"spinajZnaki" || k == u"zawsze\u0141\u0105cz" || k == u"varA" || k == u"varB" ||
                                 k == u"nonbreakingHyphen" || k == u"ignoreHTML" || k == u"checkForUpdates";
        EXPECT_EQ(m.*field, onByDefault) << k.toString().toStdString();
    }
    EXPECT_EQ(m.fontSize, 13);
    EXPECT_FALSE(m.addNonBreakingSpaces);
    EXPECT_EQ(m.frazy, kFrazyDefaults);
    EXPECT_EQ(m.wifi, kWifiDefaults);
    EXPECT_EQ(m.warning, kWarningDefaults);
    EXPECT_TRUE(m.modifySource.isEmpty() && m.modifyTarget.isEmpty());
    EXPECT_TRUE(m.wczytane);

    // Read in this order, each list only up to its first missing entry.
    QStringList order = list({u"window-prefs-x",
                              u"window-prefs-y",
                              u"window-help-x",
                              u"window-help-y",
                              u"window-main-w",
                              u"window-main-h",
                              u"window-main-x",
                              u"window-main-y",
                              u"spinajZnaki",
                              u"zawsze\u0141\u0105cz",
                              u"usuwajTwardeSpacje",
                              u"u\u017CywajNBSP",
                              u"afterNumbers",
                              u"afterVariables",
                              u"varA",
                              u"varB",
                              u"onlyAfterOgonki",
                              u"fixCase",
                              u"fixWifiCase",
                              u"nonbreakingHyphen",
                              u"watchForPhrases",
                              u"fontSize",
                              u"underlineMistakes",
                              u"modifyPhrases",
                              u"ignoreHTML",
                              u"hideWindow",
                              u"checkForUpdates",
                              u"fraza-0",
                              u"nonbreaking-hyphen-0",
                              u"warning-phrase-0",
                              u"modify-phrase-src-0",
                              u"modify-phrase-tgt-0"});
    // Sizes are read only for the main window, before its position; the prefs and help windows
    // take their sizes from the table.
    EXPECT_EQ(mem->reads, order);
    // A load never writes to the store.
    EXPECT_TRUE(mem->sets.empty());
}

// A window whose remembered place lies on no screen goes where a first
// start puts it: the place the load takes from an empty store, for every
// window, on the screen at hand.
TEST_F(Settings, FirstPlacesAreThoseOfAFirstStart)
{
    // The second screen's available area leaves out a 60-point strip on the left, so first places
    // must follow whatever screen is present.
    for (const platform::ScreenInfo &screen0 : {platform::ScreenInfo{0, 0, 1440, 900, 0, 25, 1440, 875},
                                                platform::ScreenInfo{0, 0, 1920, 1080, 60, 0, 1860, 1040}}) {
        platform::setScreensForTesting([screen0] { return std::vector<platform::ScreenInfo>{screen0}; });
        AES::resetTableForTesting();
        prefs::wczytaj();
        for (const std::int64_t n : {AES::kWinMain, AES::kWinPrefs, AES::kWinHelp}) {
            SCOPED_TRACE(testing::Message() << "slot " << n << ", screen " << screen0.width);
            // firstPlace(n) gives a callable; the loaded coordinates must equal what it returns
            // for the window's loaded size on the same screen.
            ASSERT_TRUE(AES::firstPlace(n));
            const platform::Point place = AES::firstPlace(n)(screen0, AES::w(n), AES::h(n));
            EXPECT_EQ(place.x, AES::x(n));
            EXPECT_EQ(place.y, AES::y(n));
        }
    }
}

// Each case starts from a fresh fixture and a file holding only its own keys, so the rest of the
// load takes defaults.
TEST_F(Settings, StoredValuesLoadByTheirRules)
{
    using Stored = std::vector<std::pair<QString, QJsonValue>>;
    const struct {
        const char *name;
        Stored stored;
        std::function<void()> check;
    } cases[] = {
        {"main window below its minimum is enlarged",
         {{"window-main-w", "500"}, {"window-main-h", "200"}},
         [] {
             // A size of 500 by 200 is raised to 700 by 342, and the position keeps its
             // first-start values.
             EXPECT_EQ(slot(AES::kWinMain), (Geometry{30, 70, 700, 342}));
         }},
        {"no upper limit; fractions are cut toward zero",
         {{"window-main-w", "5000"},
          {"window-main-h", "400.9"},
          {"window-main-x", "-1.7"},
          {"window-main-y", "-0.5"},
          {"window-prefs-x", "10.9"},
          {"window-help-y", "-3.5"}},
         [] {
             // Each number is cut toward zero: "-1.7" gives -1, "-0.5" gives 0, "400.9" gives 400,
             // "10.9" gives 10 and "-3.5" gives -3, while 5000 is kept.
             EXPECT_EQ(slot(AES::kWinMain), (Geometry{-1, 0, 5000, 400}));
             EXPECT_EQ(AES::x(AES::kWinPrefs), 10);
             EXPECT_EQ(AES::y(AES::kWinHelp), -3);
         }},
        {"font size without a range check, and without a number",
         {{"fontSize", "99"}, {"window-main-w", "abc"}},
         [] {
             EXPECT_EQ(prefs::g.fontSize, 99);
             // "abc" parses to 0, below the minimum, so the width becomes 700; fontSize 99 is
             // taken as stored.
             EXPECT_EQ(AES::w(AES::kWinMain), 700);
         }},
        {"a phrase list ends at its first empty entry",
         {{"fraza-0", "Apple ID"}, {"fraza-1", ""}, {"fraza-2", "Apple Pay"}},
         [] { EXPECT_EQ(prefs::g.frazy, QStringList{"Apple ID"}); }},
        {"a list stored empty stays empty; one whose first key holds no text gets its defaults",
         {{"fraza-0", ""},
          {"fraza-1", "x"},
          {"nonbreaking-hyphen-0", 5},
          {"warning-phrase-0", "nie wiem"},
          {"warning-phrase-1", "w\u00A0ogóle"}},
         [] {
             // An empty fraza-0 leaves frazy empty although fraza-1 holds text.
             // nonbreaking-hyphen-0 holds a number, not text, so wifi counts as never stored and
             // takes its defaults.
             EXPECT_TRUE(prefs::g.frazy.isEmpty());
             EXPECT_EQ(prefs::g.wifi, kWifiDefaults);
             EXPECT_EQ(prefs::g.warning, (QStringList{"nie wiem", "w\u00A0ogóle"}));
         }},
        {"a pair with an empty side ends the pairs",
         {{"modify-phrase-src-0", "a"},
          {"modify-phrase-tgt-0", "b"},
          {"modify-phrase-src-1", "c"},
          {"modify-phrase-src-2", "d"},
          {"modify-phrase-tgt-2", "e"}},
         [] {
             // Pair 1 has a source but no target, so only pair 0 loads and the keys of pair 2 are
             // never reached.
             EXPECT_EQ(prefs::g.modifySource, QStringList{"a"});
             EXPECT_EQ(prefs::g.modifyTarget, QStringList{"b"});
         }},
        {"a pair whose replacement is empty at index 0: no pairs",
         {{"modify-phrase-src-0", "a"}, {"modify-phrase-tgt-0", ""}},
         [] { EXPECT_TRUE(prefs::g.modifySource.isEmpty() && prefs::g.modifyTarget.isEmpty()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown then SetUp gives each case the state of a new test within one test body.
        TearDown();
        SetUp();
        QJsonObject file;
        for (const auto &[key, value] : c.stored)
            file.insert(key, value);
        useFile(file);
        prefs::wczytaj();
        c.check();
    }
}

TEST_F(Settings, ASwitchIsOnWhenTheWholePartOfItsNumberIsNotZero)
{
    // Each text is read as a number and its whole part decides: "0.9" gives 0, so off; "-1" and
    // "1.5" are on; " 1" is on because leading spaces are skipped; "" and "abc" read as 0.
    const struct {
        const char16_t *text; // nullptr: absent
        bool on;
    } cases[] = {{u"1", true},  {u"0", false},  {u"0.5", false}, {u"0.9", false}, {u"2", true},
                 {u"-1", true}, {u"1.5", true}, {u"", false},    {u"abc", false}, {u" 1", true}};
    for (const auto &c : cases) {
        for (const auto &[key, field] : kSwitches) {
            SCOPED_TRACE(QString::fromUtf16(key).toStdString() + " = " + QString::fromUtf16(c.text).toStdString());
            prefs::g = Model{};
            // A new backend per case, so the key put for one switch is not still set for the next.
            mem = std::make_shared<store::MemoryBackend>();
            put(QString::fromUtf16(key), QString::fromUtf16(c.text));
            prefs::wczytaj();
            EXPECT_EQ(prefs::g.*field, c.on);
        }
    }
}

TEST_F(Settings, AFullListLoads256EntriesAndNeverReadsFurther)
{
    // Puts 257 entries, indices 0 to 256; the load must stop after 256, at index 255, without
    // reading fraza-256.
    for (int i = 0; i <= 256; ++i)
        put(QStringLiteral("fraza-%1").arg(i), QStringLiteral("fraza %1").arg(i));
    prefs::wczytaj();
    ASSERT_EQ(prefs::g.frazy.size(), 256);
    EXPECT_EQ(prefs::g.frazy.last(), QStringLiteral("fraza 255"));
    EXPECT_FALSE(mem->reads.contains(QStringLiteral("fraza-256")));
}

TEST_F(Settings, AFailedLoadLeavesTheSaveOff)
{
    // With a null store wczytaj throws before it ends, so wczytane stays false and a later save
    // stays off.
    PREF::setStoreFactoryForTesting([] { return std::shared_ptr<store::Backend>(); });
    EXPECT_THROW(prefs::wczytaj(), rt::NilObjectException);
    EXPECT_FALSE(prefs::g.wczytane);
    EXPECT_EQ(AES::w(AES::kWinPrefs), 517) << "what was set before the failure stays";
}

// ------------------------------------------------------------ save

TEST_F(Settings, TheSaveWrites1303KeysInItsOrderInOneCommit)
{
    prefs::wczytaj();
    // Changed after the load, to show the save writes the table's current value, -25 here.
    AES::x(AES::kWinMain) = -25;
    // Cleared so the check below shows the save itself reads nothing.
    mem->reads.clear();
    prefs::zapisz();

    QStringList expected = list({u"window-prefs-x",
                                 u"window-prefs-y",
                                 u"window-main-w",
                                 u"window-main-h",
                                 u"window-main-x",
                                 u"window-main-y",
                                 u"spinajZnaki",
                                 u"zawsze\u0141\u0105cz",
                                 u"usuwajTwardeSpacje",
                                 u"u\u017CywajNBSP",
                                 u"afterNumbers",
                                 u"afterVariables",
                                 u"varA",
                                 u"varB",
                                 u"onlyAfterOgonki",
                                 u"fixCase",
                                 u"fixWifiCase",
                                 u"watchForPhrases",
                                 u"modifyPhrases",
                                 u"ignoreHTML",
                                 u"nonbreakingHyphen",
                                 u"fontSize",
                                 u"checkForUpdates"});
    for (const char *prefix : {"fraza-", "nonbreaking-hyphen-", "warning-phrase-"})
        for (int i = 0; i < 256; ++i)
            expected << QString::fromLatin1(prefix) + QString::number(i);
    for (int i = 0; i < 256; ++i)
        expected << QStringLiteral("modify-phrase-src-%1").arg(i) << QStringLiteral("modify-phrase-tgt-%1").arg(i);
    // 23 single keys, 256 indices for each of three lists, and 256 pairs of two keys: 23 + 3 × 256
    // + 2 × 256 = 1303. The help window and the underlineMistakes and hideWindow switches are not
    // among them.
    ASSERT_EQ(expected.size(), 1303);

    QStringList written;
    for (const auto &set : mem->sets)
        written << set.first;
    EXPECT_EQ(written, expected);
    EXPECT_EQ(mem->commits, 1);
    EXPECT_TRUE(mem->reads.isEmpty());

    // Everything is saved as text: numbers as numberText gives them, switches as "1" or "0", and
    // list slots past a list's end as empty text, such as fraza-6 after the six defaults.
    const std::pair<const char16_t *, const char16_t *> values[] = {
        {u"window-prefs-x", u"461"},
        {u"window-prefs-y", u"367"},
        {u"window-main-w", u"700"},
        {u"window-main-h", u"342"},
        {u"window-main-x", u"-25"},
        {u"window-main-y", u"70"},
        {u"spinajZnaki", u"1"},
        {u"usuwajTwardeSpacje", u"0"},
        {u"fontSize", u"13"},
        {u"checkForUpdates", u"1"},
        {u"fraza-3", u"Formu\u0142a 1"},
        {u"fraza-6", u""},
        {u"warning-phrase-1", u"na prawd\u0119"},
        {u"warning-phrase-255", u""},
        {u"modify-phrase-src-0", u""},
        {u"modify-phrase-tgt-255", u""},
    };
    for (const auto &[key, value] : values)
        EXPECT_EQ(saved(QString::fromUtf16(key)), QJsonValue(QString::fromUtf16(value)))
            << QString::fromUtf16(key).toStdString();
}

TEST_F(Settings, WithoutALoadTheSaveTouchesNothingAndSaysSo)
{
    prefs::g.fontSize = 15;
    prefs::zapisz();
    // opened stays 0: the save returns before any store is opened.
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(mem->sets.empty() && mem->reads.isEmpty());
    EXPECT_EQ(mem->commits, 0);
    EXPECT_EQ(
        syslog->lines,
        std::vector<QString>{QString::fromUtf16(
            u"Preferencje nie zosta\u0142y wczytane w ca\u0142o\u015Bci, wi\u0119c ich nie zapisuj\u0119, aby ich "
            u"nie uszkodzi\u0107! Wychodz\u0119\u00A0po cichu, nie ma mnie i nigdy nie by\u0142o.")});
    // The refusal goes only to the system log; the journal stays empty.
    EXPECT_TRUE(GEMDOS::dziennik_all().isEmpty());
}

TEST_F(Settings, WhatIsSavedLoadsBackTheSame)
{
    prefs::wczytaj();
    Model &m = prefs::g;
    // Every switch is flipped from its loaded default, so a switch the save leaves out comes back
    // opposite to before.
    for (const auto &[key, field] : kSwitches)
        m.*field = !(m.*field);
    m.fontSize = 17;
    m.addNonBreakingSpaces = true;
    m.frazy = QStringList{"a b", "c d", "e f"};
    m.wifi.clear();
    m.modifySource = QStringList{"x", "y"};
    m.modifyTarget = QStringList{"X", "Y"};
    const Model before = m;
    prefs::zapisz();
    // Only three phrases are set, so slot 3 is saved empty, and the emptied wifi list is saved
    // with an empty slot 0.
    EXPECT_EQ(saved("fraza-3"), QJsonValue(""));
    EXPECT_EQ(saved("nonbreaking-hyphen-0"), QJsonValue(""));

    reload();
    for (const auto &[key, field] : kSwitches) {
        const QStringView k(key);
        // These two are not saved, so the reload gives their defaults, the opposite of the flipped
        // values.
        const bool notSaved = k == u"underlineMistakes" || k == u"hideWindow";
        EXPECT_EQ(m.*field, notSaved ? !(before.*field) : before.*field) << k.toString().toStdString();
    }
    EXPECT_FALSE(m.addNonBreakingSpaces) << "never stored";
    EXPECT_EQ(m.fontSize, 17);
    EXPECT_EQ(m.frazy, before.frazy);
    EXPECT_TRUE(m.wifi.isEmpty()) << "an emptied list stays empty";
    EXPECT_EQ(m.warning, kWarningDefaults);
    EXPECT_EQ(m.modifySource, before.modifySource);
    EXPECT_EQ(m.modifyTarget, before.modifyTarget);
}

TEST_F(Settings, EmptyEntriesAndHalfPairsAreLeftOutSoNothingAfterThemIsLost)
{
    prefs::wczytaj();
    Model &m = prefs::g;
    // Empty entries and unmatched pairs are left out of the save. frazy is stored as a, b, then
    // empty. Among the pairs, index 1 has no target, index 2 no source and index 4 no partner, so
    // a/A and c/C go to slots 0 and 1.
    m.frazy = QStringList{"", "a", "", "b"};
    m.warning = QStringList{"w", ""};
    m.modifySource = QStringList{"a", "Do zast\u0105pienia", "", "c", "bez pary"};
    m.modifyTarget = QStringList{"A", "", "x", "C"};
    const Model before = m;
    prefs::zapisz();

    // Still 1303 writes: later entries move forward and the freed slots are written empty.
    EXPECT_EQ(mem->sets.size(), 1303u);
    EXPECT_EQ(m.frazy, before.frazy) << "the model itself is not changed";
    EXPECT_EQ(saved("fraza-0"), QJsonValue("a"));
    EXPECT_EQ(saved("fraza-1"), QJsonValue("b"));
    EXPECT_EQ(saved("fraza-2"), QJsonValue(""));
    EXPECT_EQ(saved("modify-phrase-src-1"), QJsonValue("c"));
    EXPECT_EQ(saved("modify-phrase-tgt-1"), QJsonValue("C"));
    EXPECT_EQ(saved("modify-phrase-src-2"), QJsonValue(""));

    reload();
    EXPECT_EQ(m.frazy, (QStringList{"a", "b"}));
    EXPECT_EQ(m.warning, QStringList{"w"});
    EXPECT_EQ(m.modifySource, (QStringList{"a", "c"}));
    EXPECT_EQ(m.modifyTarget, (QStringList{"A", "C"}));
}

TEST_F(Settings, AFailedCommitKeepsTheStoredSettingsWhole)
{
    put("fontSize", "11");
    put("fraza-0", "stara");
    const QJsonObject before = mem->committed;
    prefs::wczytaj();
    prefs::g.fontSize = 15;
    prefs::g.frazy = QStringList{"nowa"};
    // The load commits nothing, so {1} fails the save's single commit.
    mem->failCommits = {1};

    EXPECT_NO_THROW(prefs::zapisz());
    EXPECT_EQ(mem->committed, before);
    const QStringList journal = GEMDOS::dziennik_all().split(u'\n');
    // Each of the 1303 keys gets its own journal line, yet the system log gets one line for the
    // whole commit.
    EXPECT_EQ(journal.filter(QStringLiteral("Upsik, nie uda\u0142o si\u0119 zapisa\u0107 ")).size(), 1303);
    EXPECT_TRUE(journal.contains(QStringLiteral("Upsik, nie uda\u0142o si\u0119 zapisa\u0107 fontSize.")));
    EXPECT_EQ(syslog->lines.size(), 1u);
}

// ------------------------------------------------------------ reset

TEST_F(Settings, ResetSetsTheResetValuesInMemoryOnly)
{
    Model &m = prefs::g;
    for (const auto &[key, field] : kSwitches)
        m.*field = QStringView(key) != u"checkForUpdates";
    m.sprawdzajUaktualnienia = false;
    m.fontSize = 99;
    m.frazy = QStringList{"x"};
    m.warning = QStringList{"w"};
    m.modifySource = QStringList{"s"};
    m.modifyTarget = QStringList{"t"};
    for (std::int64_t n : {AES::kWinMain, AES::kWinPrefs, AES::kWinHelp}) {
        AES::x(n) = AES::y(n) = 5;
        AES::w(n) = AES::h(n) = 50;
    }

    prefs::wyzeruj();

    // Every switch was on before the reset; afterwards only the load's default-on switches are,
    // plus the one the reset leaves alone.
    for (const auto &[key, field] : kSwitches) {
        const QStringView k(key);
        const bool on = k == u"spinajZnaki" || k == u"zawsze\u0141\u0105cz" || k == u"varA" || k == u"varB" ||
                        k == u"nonbreakingHyphen" || k == u"ignoreHTML" || k == u"checkForUpdates" ||
                        k == u"fixWifiCase"; // kept from before
        EXPECT_EQ(m.*field, on) << k.toString().toStdString();
    }
    // The reset restores fontSize, frazy and wifi but keeps warning and the replacement pairs.
    EXPECT_EQ(m.fontSize, 13);
    EXPECT_EQ(m.frazy, kFrazyDefaults);
    EXPECT_EQ(m.wifi, kWifiDefaults);
    EXPECT_EQ(m.warning, QStringList{"w"});
    EXPECT_EQ(m.modifySource, QStringList{"s"});
    EXPECT_EQ(m.modifyTarget, QStringList{"t"});
    EXPECT_EQ(slot(AES::kWinPrefs), (Geometry{461, 367, 517, 166}));
    // The reset sizes differ from a load's: help 740 by 557 at 700, 318 and main 398 high, against
    // 600 by 520 and 342 after a load.
    EXPECT_EQ(slot(AES::kWinHelp), (Geometry{700, 318, 740, 557}));
    EXPECT_EQ(slot(AES::kWinMain), (Geometry{30, 70, 700, 398}));
    // wyzeruj sets wczytane, so the zapisz below is allowed to write.
    EXPECT_TRUE(m.wczytane);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(mem->sets.empty() && mem->reads.isEmpty());

    prefs::zapisz();
    EXPECT_EQ(saved("window-main-h"), QJsonValue("398"));
    EXPECT_EQ(saved("fixWifiCase"), QJsonValue("1"));
    EXPECT_EQ(saved("modify-phrase-src-0"), QJsonValue("s"));
}

TEST_F(Settings, ResetAndLoadTakeScreenZeroOfSeveral)
{
    platform::setScreensForTesting([] {
        // The second screen lies left of the first, at negative x; only screen 0 is used.
        return std::vector<platform::ScreenInfo>{{0, 0, 1920, 1080, 60, 0, 1860, 1040},
                                                 {-1280, 0, 1280, 1024, -1280, 0, 1280, 1024}};
    });
    prefs::wczytaj();
    // Centred on screen 0's full frame: (1920 - 517) / 2 = 701.5 cut to 701 and (1080 - 166) / 2 =
    // 457. The help window's right edge meets the available area's right edge at 60 + 1860 = 1920,
    // so its x is 1920 - 600 = 1320.
    EXPECT_EQ(slot(AES::kWinPrefs), (Geometry{701, 457, 517, 166}));
    EXPECT_EQ(slot(AES::kWinHelp), (Geometry{1320, 520, 600, 520}));
    prefs::wyzeruj();
    // The reset makes the help window 740 wide, so its x is 1920 - 740 = 1180.
    EXPECT_EQ(slot(AES::kWinHelp), (Geometry{1180, 483, 740, 557}));
}

// ------------------------------------------------------------ the real file

// Reads as an ordinary user would: root reads a file whatever its
// permissions say, unless it takes another user's file-system identity.
class OrdinaryUserReads {
public:
    // Changes only the file-system user id, which governs file access checks, and only when
    // running as root; the destructor sets it back to 0 when the object leaves its scope.
    OrdinaryUserReads() : m_root(::geteuid() == 0)
    {
        if (m_root)
            ::setfsuid(65534);
    }
    ~OrdinaryUserReads()
    {
        if (m_root)
            ::setfsuid(0);
    }
    // Not copyable, so the identity is put back exactly once.
    OrdinaryUserReads(const OrdinaryUserReads &) = delete;
    OrdinaryUserReads &operator=(const OrdinaryUserReads &) = delete;

private:
    bool m_root;
};

// One start and quit on the real file: what the load gave, and what it told.
struct StoreRun {
    QString root; // a private folder; the config home is root/config
    QString file; // the preferences file the program uses
    Model atLoad; // the settings right after the load
    // The alert the load asked for, or nullopt when it had nothing to tell.
    std::optional<AES::AlertDefinition> alert;
};

QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

QStringList entriesOf(const QString &folder)
{
    // Every entry, hidden and system ones too, but not . and .., sorted by name, so a leftover
    // file of any kind shows.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contentOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &file, const QByteArray &content)
{
    QDir().mkpath(folderOf(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Empty when the file is missing, not JSON, or lacks the key as text.
QString savedValue(const QString &file, const char *key)
{
    return QJsonDocument::fromJson(contentOf(file)).object().value(QLatin1String(key)).toString();
}

// Start, the user's changes, quit: through the real load and save, for
// stored files that are awkward in one way or another. Nothing the user set
// may be lost, and the state saved must be the one the user had.
TEST_F(Settings, TheFileKeepsWhatTheUserSet)
{
    const QString appFolder = QStringLiteral("/" SPINACZ_APP_ID);
    const QByteArray oldFile = R"({"fontSize": "15", "checkForUpdates": "0"})";
    const QString unreadableText = QStringLiteral("Nie uda\u0142o si\u0119 odczyta\u0107 ustawie\u0144.");
    const struct {
        const char *name;
        std::function<void(const QString &root)> prepare; // config home: root/config
        bool asOrdinaryUser;
        std::function<void()> change; // what the user does before quitting
        std::function<void(const StoreRun &)> check;
    } cases[] = {
        {"a folder in the file's place is left as it is, and nothing is saved",
         [&](const QString &root) { QDir().mkpath(root + "/config" + appFolder + "/preferences.json"); }, false,
         [] { prefs::g.fontSize = 20; },
         [&](const StoreRun &r) {
             // The load fails on a folder, so wczytane stays false and the defaults stay in
             // prefs::g; the save that follows writes nothing.
             EXPECT_FALSE(r.atLoad.wczytane);
             EXPECT_EQ(r.atLoad.fontSize, 13) << "the defaults are in use";
             EXPECT_EQ(r.atLoad.frazy, kFrazyDefaults);
             ASSERT_TRUE(r.alert);
             EXPECT_EQ(r.alert->message, unreadableText);
             EXPECT_TRUE(r.alert->explanation.contains(r.file));
             EXPECT_TRUE(QFileInfo(r.file).isDir());
             // Only the folder is there: nothing moved aside and no temporary file.
             EXPECT_EQ(entriesOf(folderOf(r.file)), QStringList{"preferences.json"});
         }},
        {"a file without read permission is left as it is, even after a reset",
         [&](const QString &root) {
             const QString file = root + "/config" + appFolder + "/preferences.json";
             writeFile(file, oldFile);
             // The file gets no permission bits at all. The folders keep owner access plus read
             // and search for others, so the ordinary user reaches the file but cannot read it.
             QFile::setPermissions(file, {});
             for (const QString &folder : {root, root + "/config", root + "/config" + appFolder})
                 QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther);
         },
         true,
         [] {
             prefs::g.fontSize = 20;
             // Even after wyzeruj, which allows a save, the unreadable file must come out
             // unchanged.
             prefs::wyzeruj();
         },
         [&](const StoreRun &r) {
             EXPECT_FALSE(r.atLoad.wczytane);
             EXPECT_EQ(r.atLoad.fontSize, 13);
             ASSERT_TRUE(r.alert);
             EXPECT_EQ(r.alert->message, unreadableText);
             EXPECT_TRUE(r.alert->explanation.contains(r.file));
             EXPECT_EQ(contentOf(r.file), oldFile);
             EXPECT_EQ(entriesOf(folderOf(r.file)), QStringList{"preferences.json"});
         }},
        {"an unparsable file is kept aside, the user is told where, and the defaults are saved",
         [&](const QString &root) {
             writeFile(root + "/config" + appFolder + "/preferences.json", "{\"fontSize\": \"15\"");
         },
         false, [] {},
         [&](const StoreRun &r) {
             EXPECT_TRUE(r.atLoad.wczytane);
             EXPECT_EQ(r.atLoad.fontSize, 13);
             const QStringList aside = QDir(folderOf(r.file)).entryList({"preferences.json.corrupt-*"});
             ASSERT_EQ(aside.size(), 1);
             const QString kept = folderOf(r.file) + u'/' + aside[0];
             EXPECT_EQ(contentOf(kept), "{\"fontSize\": \"15\"");
             ASSERT_TRUE(r.alert);
             EXPECT_EQ(r.alert->message, unreadableText);
             // The explanation quotes the moved-aside path between „ and ” marks.
             EXPECT_TRUE(r.alert->explanation.contains(u'\u201E' + kept + u'\u201D'))
                 << r.alert->explanation.toStdString();
             // The load counts as done once the file is moved aside, so the save writes the
             // defaults, fontSize 13, to a new file.
             EXPECT_EQ(savedValue(r.file, "fontSize"), "13");
         }},
        {"a link is read and written through, and stays a link",
         [&](const QString &root) {
             writeFile(root + "/dotfiles/spinacz.json", oldFile);
             QDir().mkpath(root + "/config" + appFolder);
             // A relative link target, resolved from the link's own folder.
             QFile::link("../../dotfiles/spinacz.json", root + "/config" + appFolder + "/preferences.json");
         },
         false, [] { prefs::g.fontSize = 16; },
         [&](const StoreRun &r) {
             EXPECT_EQ(r.atLoad.fontSize, 15);
             EXPECT_FALSE(r.alert);
             EXPECT_TRUE(QFileInfo(r.file).isSymLink());
             // The save writes through to the target; neither folder gains a temporary or extra
             // file, and the link stays a link.
             EXPECT_EQ(savedValue(r.root + "/dotfiles/spinacz.json", "fontSize"), "16");
             EXPECT_EQ(entriesOf(r.root + "/dotfiles"), QStringList{"spinacz.json"});
             EXPECT_EQ(entriesOf(folderOf(r.file)), QStringList{"preferences.json"});
         }},
        {"a damaged file behind a link is kept aside where it lies, and the link stays",
         [&](const QString &root) {
             writeFile(root + "/dotfiles/spinacz.json", "nie JSON");
             QDir().mkpath(root + "/config" + appFolder);
             // An absolute link this time; the damaged target is moved aside next to itself in
             // dotfiles, not next to the link.
             QFile::link(root + "/dotfiles/spinacz.json", root + "/config" + appFolder + "/preferences.json");
         },
         false, [] {},
         [&](const StoreRun &r) {
             ASSERT_TRUE(r.alert);
             const QStringList aside = QDir(r.root + "/dotfiles").entryList({"spinacz.json.corrupt-*"});
             ASSERT_EQ(aside.size(), 1);
             EXPECT_TRUE(r.alert->explanation.contains(r.root + "/dotfiles/" + aside[0]));
             EXPECT_EQ(contentOf(r.root + "/dotfiles/" + aside[0]), "nie JSON");
             EXPECT_TRUE(QFileInfo(r.file).isSymLink());
             EXPECT_EQ(savedValue(r.root + "/dotfiles/spinacz.json", "fontSize"), "13");
         }},
        {"a relative config home is ignored for the one below the home folder",
         [&](const QString &root) {
             // A relative XDG_CONFIG_HOME is ignored, so the path falls back to HOME/.config with
             // HOME set to root.
             qputenv("XDG_CONFIG_HOME", "config");
             qputenv("HOME", root.toLocal8Bit());
             writeFile(root + "/.config" + appFolder + "/preferences.json", oldFile);
         },
         false, [] {},
         [&](const StoreRun &r) {
             EXPECT_EQ(r.file, r.root + "/.config" + appFolder + "/preferences.json");
             EXPECT_EQ(r.atLoad.fontSize, 15);
             EXPECT_EQ(savedValue(r.file, "fontSize"), "15");
         }},
        {"emptied lists stay empty; a list never stored takes its defaults",
         [&](const QString &root) { writeFile(root + "/config" + appFolder + "/preferences.json", "{}"); }, false,
         [] {
             prefs::g.frazy.clear();
             prefs::g.wifi.clear();
         },
         [&](const StoreRun &r) {
             // wifi had no stored entries, so this first load gave its defaults; after the user
             // empties it, the second load must keep it empty.
             EXPECT_EQ(r.atLoad.wifi, kWifiDefaults);
             prefs::g = Model{};
             prefs::wczytaj();
             EXPECT_TRUE(prefs::g.frazy.isEmpty());
             EXPECT_TRUE(prefs::g.wifi.isEmpty());
             EXPECT_EQ(prefs::g.warning, kWarningDefaults);
         }},
        {"replacement pairs that differ only in letter case stay apart", [&](const QString &) {}, false,
         [] {
             // Sources that differ only in case must both survive save and load as separate pairs.
             prefs::g.modifySource = QStringList{"Ala", "ALA"};
             prefs::g.modifyTarget = QStringList{"ma kota", "MA KOTA"};
         },
         [&](const StoreRun &) {
             prefs::g = Model{};
             prefs::wczytaj();
             EXPECT_EQ(prefs::g.modifySource, (QStringList{"Ala", "ALA"}));
             EXPECT_EQ(prefs::g.modifyTarget, (QStringList{"ma kota", "MA KOTA"}));
         }},
    };
    const QByteArray home = qgetenv("HOME");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        StoreRun r;
        r.root = dir.path();
        // Each case gets its own temporary root, with the config home at root/config and PREF on
        // the real file store, unless prepare changes the environment.
        qputenv("XDG_CONFIG_HOME", (r.root + "/config").toLocal8Bit());
        PREF::setStoreFactoryForTesting({});
        c.prepare(r.root);
        // Taken after prepare, which may change the config home.
        r.file = store::preferencesPath();
        {
            std::optional<OrdinaryUserReads> reader;
            // The reader lives only through load and save; the checks and the removal of the
            // temporary folder run under the original identity.
            if (c.asOrdinaryUser)
                reader.emplace();
            prefs::g = Model{};
            prefs::wczytaj();
            r.atLoad = prefs::g;
            r.alert = prefs::loadAlert();
            c.change();
            prefs::zapisz();
        }
        c.check(r);
        // Every file under root, hidden ones included, is checked for a leftover .saving-
        // temporary file.
        QDirIterator all(r.root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (all.hasNext())
            EXPECT_FALSE(all.next().contains(QStringLiteral(".saving-"))) << "a temporary file is left";
        // HOME is put back after each case because one case sets it to its root.
        qputenv("HOME", home);
    }
}

TEST_F(Settings, AwkwardValuesSurviveASaveAndLoadThroughTheFile)
{
    useFile({{"fontSize", 15}}); // a number is not a text: the default holds
    prefs::wczytaj();
    EXPECT_EQ(prefs::g.fontSize, 13);
    Model &m = prefs::g;
    m.zawszeŁącz = false;
    m.używajNBSP = true;
    m.frazy = QStringList{"a\u00A0b",   "line\nbreak",      "\"quotes\"", "back\\slash",
                          "%@ i {var}", "\U0001F600 emoji", " spaces "};
    m.wifi = QStringList{"Wi\u2011Fi", "SMS-\u00F3w"};
    m.modifySource = QStringList{"...", "\t"};
    m.modifyTarget = QStringList{"\u2026", "\\t"};
    const Model before = m;
    prefs::zapisz();

    reload();
    // No system log line: neither the load nor the save failed.
    EXPECT_TRUE(syslog->lines.empty());
    EXPECT_FALSE(m.zawszeŁącz);
    EXPECT_TRUE(m.używajNBSP);
    EXPECT_EQ(m.frazy, before.frazy);
    EXPECT_EQ(m.wifi, before.wifi);
    EXPECT_EQ(m.modifySource, before.modifySource);
    EXPECT_EQ(m.modifyTarget, before.modifyTarget);
}

} // namespace
