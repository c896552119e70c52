// The text engine through the application object: every setting the engine
// reads reaches it as itself, the text comes back whole, and the tag record
// reads back in the toolkit's strings. In the texts "␣" stands for U+00A0 and
// "¬" for U+2011.
#include "AppFixture.h"

#include <QRegularExpression>

#include <functional>

namespace {

using AppEngine = AppFixture;

QString T(const char *utf8)
{
    QString s = QString::fromUtf8(utf8);
    s.replace(u'␣', QChar(0x00A0));
    s.replace(u'¬', QChar(0x2011));
    return s;
}

// Every switch off and every list empty, the first-start one-letter switch too.
prefs::Model allOff()
{
    prefs::Model m;
    m.spinajZnaki = false;
    m.sprawdzajUaktualnienia = false;
    return m;
}

// One row for each setting the engine reads, named after it: that setting
// (with what it needs to act) turned on from allOff(), on a text where it
// alone decides the result. Two settings swapped on the way to the engine
// change the result of at least one row.
TEST_F(AppEngine, EachSettingReachesTheEngineAsItself)
{
    struct Row {
        const char *setting;
        std::function<void(prefs::Model &)> set;
        const char *text, *expected;
    } rows[] = {
        {"addNonBreakingSpaces", [](auto &m) { m.addNonBreakingSpaces = m.spinajZnaki = true; }, "i w domu",
         "i␣w␣domu"},
        {"spinajZnaki", [](auto &m) { m.spinajZnaki = true; }, "i w domu", "i w domu"},
        {"zawszeŁącz",
         [](auto &m) {
             m.addNonBreakingSpaces = m.zawszeŁącz = true;
             m.frazy = {"Apple Watch"};
         },
         "mam apple watch", "mam apple␣watch"},
        {"frazy",
         [](auto &m) {
             m.addNonBreakingSpaces = m.zawszeŁącz = true;
             m.frazy = {"QOR Player"};
         },
         "QOR Player i Apple Watch", "QOR␣Player i Apple Watch"},
        {"fixCase",
         [](auto &m) {
             m.addNonBreakingSpaces = m.zawszeŁącz = m.fixCase = true;
             m.frazy = {"Apple Watch"};
         },
         "mam apple watch", "mam Apple␣Watch"},
        {"nonbreakingHyphen",
         [](auto &m) {
             m.nonbreakingHyphen = true;
             m.wifi = {"Wi-Fi"};
         },
         "sieć wi-fi", "sieć wi¬fi"},
        {"wifi",
         [](auto &m) {
             m.nonbreakingHyphen = true;
             m.wifi = {"USB-C"};
         },
         "Wi-Fi i USB-C", "Wi-Fi i USB¬C"},
        {"fixWifiCase",
         [](auto &m) {
             m.nonbreakingHyphen = m.fixWifiCase = true;
             m.wifi = {"Wi-Fi"};
         },
         "sieć wi-fi", "sieć Wi¬Fi"},
        {"modifyPhrases",
         [](auto &m) {
             m.modifyPhrases = true;
             m.modifySource = {"napewno"};
             m.modifyTarget = {"na pewno"};
         },
         "to napewno", "to na pewno"},
        {"modifySource",
         [](auto &m) {
             m.modifyPhrases = true;
             m.modifySource = {"kot"};
             m.modifyTarget = {"pies"};
         },
         "kot i pies", "pies i pies"},
        {"modifyTarget",
         [](auto &m) {
             m.modifyPhrases = true;
             m.modifySource = {"pies"};
             m.modifyTarget = {"kot"};
         },
         "kot i pies", "kot i kot"},
        {"usuwajTwardeSpacje", [](auto &m) { m.usuwajTwardeSpacje = true; }, "a␣b ą␣c", "a b ą c"},
        {"onlyAfterOgonki", [](auto &m) { m.usuwajTwardeSpacje = m.onlyAfterOgonki = true; }, "a␣b ą␣c", "a␣b ą c"},
        {"używajNBSP", [](auto &m) { m.używajNBSP = true; }, "a␣b", "a&nbsp;b"},
        {"afterNumbers", [](auto &m) { m.addNonBreakingSpaces = m.afterNumbers = true; }, "5 kotów", "5␣kotów"},
        {"afterVariables", [](auto &m) { m.addNonBreakingSpaces = m.afterVariables = m.varA = m.varB = true; },
         "%d plików, {n} stron", "%d␣plików, {n}␣stron"},
        {"varA", [](auto &m) { m.addNonBreakingSpaces = m.afterVariables = m.varA = true; }, "%d plików, {n} stron",
         "%d␣plików, {n} stron"},
        {"varB", [](auto &m) { m.addNonBreakingSpaces = m.afterVariables = m.varB = true; }, "%d plików, {n} stron",
         "%d plików, {n}␣stron"},
        {"ignoreHTML", [](auto &m) { m.addNonBreakingSpaces = m.spinajZnaki = m.ignoreHTML = true; }, "<a i b> i c",
         "<a i b> i␣c"},
    };
    for (const Row &row : rows) {
        prefs::g = allOff();
        row.set(prefs::g);
        EXPECT_EQ(app->zepnijZnaki(T(row.text)), T(row.expected)) << row.setting;
    }
}

// With no switch that applies, every UTF-16 unit comes back: a leading byte
// order mark, a character beyond the first plane and a lone surrogate.
TEST_F(AppEngine, TextRoundTripsWhole)
{
    const QString text = QChar(0xFEFF) + T("i w domu␣") + QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xD800) + u'x' +
                         QChar(0xDC00) + QChar(0xFEFF);
    prefs::g = allOff();
    EXPECT_EQ(app->zepnijZnaki(text), text);
    prefs::g.ignoreHTML = true;
    EXPECT_EQ(app->zepnijZnaki(u'<' + text + u'>' + text), u'<' + text + u'>' + text);
    EXPECT_EQ(app->stagi(), QStringList{text});
}

TEST_F(AppEngine, TagRecordReadsBackAfterTheProtectedCall)
{
    prefs::g = allOff();
    prefs::g.ignoreHTML = true;
    app->zepnijZnaki(QStringLiteral("<p class=\"ż\">x</p>"));
    EXPECT_EQ(app->stagi(), (QStringList{QStringLiteral("p class=\"ż\""), QStringLiteral("/p")}));
    const QStringList fillers = app->stidy();
    ASSERT_EQ(fillers.size(), 2);
    for (const QString &filler : fillers)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z]{45}$")).match(filler).hasMatch()) << filler.toStdString();
    EXPECT_EQ(app->łącznik, QString(QChar(0x00A0)));

    // A call without protection leaves the record; strip and unstrip use it.
    prefs::g.ignoreHTML = false;
    app->zepnijZnaki(QStringLiteral("<b>"));
    EXPECT_EQ(app->stagi().size(), 2);
    const QString stripped = app->prepareStripTags(QStringLiteral("<ą>"));
    EXPECT_EQ(app->stagi().last(), QStringLiteral("ą"));
    EXPECT_EQ(app->prepareUnstripTags(stripped), QStringLiteral("<ą>"));
}

} // namespace
