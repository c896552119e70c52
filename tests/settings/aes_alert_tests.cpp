/*
 * Tests how alert definitions are parsed and shown. AES::parseAlert splits a definition of the
 * form [icon][message||explanation][captions] into an AlertDefinition, or refuses it and returns
 * the journal and system-log lines it would write. AES::form_alert parses a definition, passes the
 * result to the installed presenter, and returns that presenter's answer, or -1 on refusal. The
 * FormAlert fixture replaces the journal, the system-log sink and the presenter before each test
 * and puts the previous ones back afterwards. The MessageBox tests build real QMessageBox dialogs
 * and operate them from a timer while the dialog runs modally.
 */
#include "settings/AESAlert.h"
#include "settings/GEMDOS.h"
#include "platform/SystemLog.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The message and explanation are separated by a double bar with spaces around it. The parse table
// expects both parts trimmed, so those spaces are dropped. The two captions are separated by a
// single bar.
const QString kResetAlert = QStringLiteral(
    "[3][Czy na pewno chcesz wyzerować ustawienia Rovoveri riraza? || Wyzerowanie ustawień Rovoveri riraza "
    "oznacza przywrócenie domyślnych ustawień aplikacji oraz domyślnych pozycji wszystkich okien. ][Wyzeruj|Anuluj]");
const QString kCrashAlert = QStringLiteral(
    "[1][Wystąpił błąd. Spinacz riraza nie umie się po nim odnaleźć i\u00A0musi teraz zakończyć pracę. ||Zostanie "
    "wygenerowany raport, który możesz wysłać do autora aplikacji.][OK]");
const QString kServiceAlert = QStringLiteral(
    "[1][Usługa systemowa przeznaczona jest do użycia w\u00A0innych aplikacjach||Nie używaj usługi systemowej "
    "z\u00A0wnętrza Rovoveri riraza, to nie tak działa. Otwórz swój ulubiony edytor tekstu, zaznacz w\u00A0nim "
    "tekst, a\u00A0następnie użyj usługi.\u00A0Spinacz riraza uruchomi się w\u00A0tle i\u00A0zrobi\u00A0swoje.][OK]");

// The journal lines are compared exactly, so this prefix has to match the parser's wording
// character for character.
QString bad(const char *why)
{
    return QStringLiteral("form_alert: incorrect parameter string, ") + QLatin1String(why);
}

// This line is journaled when a double bar appears after the last bracket. It is followed by the
// refusal itself, and both lines are expected in that order.
const QString kIgnore = bad("no closing ], trying to ignore");
// This message is built without bad() because a too-many-buttons refusal goes only to the system
// log, never to the journal.
const QString kTooMany = QStringLiteral("form_alert: too many buttons");

// An empty alert field means the definition is refused. The journal and systemLog fields list
// every line expected, in order, so any missing or extra line fails the case.
struct ParseCase {
    const char *name;
    QString definition;
    std::optional<AES::AlertDefinition> alert;
    QStringList journal;
    QStringList systemLog;
};

// The fields after captions, defaultButton and selectable, are left at their defaults. The
// MessageBox tests set those two fields by hand.
AES::AlertDefinition alert(int icon, const QString &message, const QString &explanation, const QStringList &captions)
{
    return AES::AlertDefinition{icon, message, explanation, captions};
}

TEST(AlertParse, DefinitionsAreCutUpOrRefused)
{
    const QStringList ok{QStringLiteral("OK")};
    // These cases show the rules the parser applies. The icon is exactly one character: a
    // non-digit gives 0, any digit is passed on as is, and a character outside the BMP still
    // counts as one. A single bar survives in the text unless a double bar is present, in which
    // case the remaining bars become line ends. Only the message and explanation are trimmed, not
    // the captions. At most three captions are allowed.
    const ParseCase cases[] = {
        {"reset confirmation",
         kResetAlert,
         alert(3, QStringLiteral("Czy na pewno chcesz wyzerować ustawienia Rovoveri riraza?"),
               QStringLiteral("Wyzerowanie ustawień Rovoveri riraza oznacza przywrócenie domyślnych ustawień "
                              "aplikacji oraz domyślnych pozycji wszystkich okien."),
               {QStringLiteral("Wyzeruj"), QStringLiteral("Anuluj")}),
         {},
         {}},
        {"crash alert",
         kCrashAlert,
         alert(1,
               QStringLiteral("Wystąpił błąd. Spinacz riraza nie umie się po nim odnaleźć i\u00A0musi teraz "
                              "zakończyć pracę."),
               QStringLiteral("Zostanie wygenerowany raport, który możesz wysłać do autora aplikacji."), ok),
         {},
         {}},
        {"services refusal",
         kServiceAlert,
         alert(1, QStringLiteral("Usługa systemowa przeznaczona jest do użycia w\u00A0innych aplikacjach"),
               QStringLiteral("Nie używaj usługi systemowej z\u00A0wnętrza Rovoveri riraza, to nie tak działa. "
                              "Otwórz swój ulubiony edytor tekstu, zaznacz w\u00A0nim tekst, a\u00A0następnie "
                              "użyj usługi.\u00A0Spinacz riraza uruchomi się w\u00A0tle i\u00A0zrobi\u00A0swoje."),
               ok),
         {},
         {}},
        {"empty", QString(), {}, {bad("[ expected")}, {}},
        {"text before the icon", QStringLiteral("x[1][m][OK]"), {}, {bad("[ expected")}, {}},
        {"bracket only", QStringLiteral("["), {}, {bad("] expected")}, {}},
        {"icon unclosed", QStringLiteral("[1"), {}, {bad("] expected")}, {}},
        {"two-character icon", QStringLiteral("[12][m][OK]"), {}, {bad("] expected")}, {}},
        {"icon not a digit", QStringLiteral("[x][m][OK]"), alert(0, QStringLiteral("m"), {}, ok), {}, {}},
        {"icon outside the BMP is one character",
         QStringLiteral("[\U0001F600][m][OK]"),
         alert(0, QStringLiteral("m"), {}, ok),
         {},
         {}},
        {"icon 7 passed on", QStringLiteral("[7][m][OK]"), alert(7, QStringLiteral("m"), {}, ok), {}, {}},
        {"message unclosed", QStringLiteral("[1][abc"), {}, {bad("] missing")}, {}},
        {"bar without double bar stays",
         QStringLiteral("[1][a|b][OK]"),
         alert(1, QStringLiteral("a|b"), {}, ok),
         {},
         {}},
        {"bars become line ends",
         QStringLiteral("[1][x|y||b|c][OK]"),
         alert(1, QStringLiteral("x\ny"), QStringLiteral("b\nc"), ok),
         {},
         {}},
        {"empty message", QStringLiteral("[1][][OK]"), alert(1, QString(), {}, ok), {}, {}},
        {"message trimmed, captions not",
         QStringLiteral("[1][ a ][ B |C]"),
         alert(1, QStringLiteral("a"), {}, {QStringLiteral(" B "), QStringLiteral("C")}),
         {},
         {}},
        {"stray bracket belongs to neither",
         QStringLiteral("[1][m]z][OK]"),
         alert(1, QStringLiteral("m"), {}, ok),
         {},
         {}},
        {"three captions",
         QStringLiteral("[2][m][A|B|C]"),
         alert(2, QStringLiteral("m"), {}, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
         {},
         {}},
        {"trailing bar gives an empty caption",
         QStringLiteral("[1][m][A|]"),
         alert(1, QStringLiteral("m"), {}, {QStringLiteral("A"), QString()}),
         {},
         {}},
        {"empty button field gives one empty caption",
         QStringLiteral("[1][m][]"),
         alert(1, QStringLiteral("m"), {}, {QString()}),
         {},
         {}},
        {"four captions", QStringLiteral("[1][m][A|B|C|D]"), {}, {}, {kTooMany}},
        {"text after the buttons", QStringLiteral("[1][m][OK]x"), {}, {bad("final ] missing")}, {}},
        {"no button field", QStringLiteral("[1][m]"), {}, {bad("no buttons")}, {}},
        {"double bar after the last bracket",
         QStringLiteral("[1][m][OK]||x"),
         {},
         {kIgnore, bad("final ] missing")},
         {}},
        {"double bar and no button field", QStringLiteral("[1][m]||x"), {}, {kIgnore, bad("no buttons")}, {}},
    };
    // SCOPED_TRACE attaches the case name to any failure. All three outputs are checked, so a
    // correct alert with a stray journal line still fails.
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        const AES::AlertParse got = AES::parseAlert(c.definition);
        EXPECT_EQ(got.alert, c.alert);
        EXPECT_EQ(got.journal, c.journal);
        EXPECT_EQ(got.systemLog, c.systemLog);
    }
}

class FormAlert : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The journal is cleared first so that the emptiness checks below see only lines written
        // by this test.
        GEMDOS::clearJournalForTesting();
        log = std::make_shared<platform::RecordingSystemLog>();
        // setSystemLogSink returns the sink it replaces, which is kept so TearDown can restore it.
        previousLog = platform::setSystemLogSink(log);
        // The scripted presenter answers 2, then 1. Once the script is used up it answers 0, as
        // the third call in the first test shows.
        presenter = std::make_shared<AES::ScriptedAlertPresenter>(std::vector<std::int64_t>{2, 1});
        previousPresenter = AES::setAlertPresenter(presenter);
    }
    void TearDown() override
    {
        // The presenter and sink are restored in the reverse order of SetUp, so later tests see
        // whatever was installed before this one.
        AES::setAlertPresenter(previousPresenter);
        platform::setSystemLogSink(previousLog);
        GEMDOS::clearJournalForTesting();
    }
    std::shared_ptr<platform::RecordingSystemLog> log;
    std::shared_ptr<platform::SystemLogSink> previousLog;
    std::shared_ptr<AES::ScriptedAlertPresenter> presenter;
    std::shared_ptr<AES::AlertPresenter> previousPresenter;
};

TEST_F(FormAlert, ShowsParsedAlertsAndPassesTheAnswerOn)
{
    QWidget parent;
    EXPECT_EQ(AES::form_alert(0, kResetAlert, nullptr), 2);
    EXPECT_EQ(AES::form_alert(1, kCrashAlert, &parent), 1);
    // This call omits the parent argument and relies on its default.
    EXPECT_EQ(AES::form_alert(1, kServiceAlert), 0) << "the script is used up";
    ASSERT_EQ(presenter->shown.size(), 3u);
    EXPECT_EQ(presenter->shown[0].captions, QStringList({QStringLiteral("Wyzeruj"), QStringLiteral("Anuluj")}));
    EXPECT_EQ(presenter->parents[1], &parent);
    // An alert that parses and is shown writes nothing to the journal or the system log.
    EXPECT_TRUE(GEMDOS::dziennik_all().isEmpty());
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(FormAlert, RefusalsShowNothingAndReportWhereTheyShould)
{
    // A refused definition makes form_alert return -1 instead of calling the presenter.
    EXPECT_EQ(AES::form_alert(1, QStringLiteral("[1][m][OK]||x")), -1);
    // Each journal line ends with '\n', so the two refusal lines appear joined and terminated.
    EXPECT_EQ(GEMDOS::dziennik_all(), kIgnore + u'\n' + bad("final ] missing") + u'\n');
    EXPECT_TRUE(log->lines.empty());

    // The journal is cleared between the two halves so the second check sees only the second
    // refusal.
    GEMDOS::clearJournalForTesting();
    EXPECT_EQ(AES::form_alert(1, QStringLiteral("[1][m][A|B|C|D]")), -1);
    EXPECT_TRUE(GEMDOS::dziennik_all().isEmpty()) << "the button count goes to the system log only";
    EXPECT_EQ(log->lines, std::vector<QString>{kTooMany});
    // Neither refusal reached the presenter, so it recorded no alerts.
    EXPECT_TRUE(presenter->shown.empty());
}

// The message box, driven by a timer that acts on it once it shows.
class MessageBox : public ::testing::Test {
protected:
    // MessageBoxPresenter::present blocks in the dialog's own event loop, and that loop is what
    // lets the 10 ms timer fire. Each tick scans the top-level widgets for a visible QMessageBox.
    // The acted flag makes the action run at most once, even if later ticks still find the box
    // while it closes. EXPECT_TRUE(acted) catches a dialog that was never shown.
    std::int64_t present(const AES::AlertDefinition &a, QWidget *parent, std::function<void(QMessageBox *)> act)
    {
        QTimer timer;
        bool acted = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible() && !acted) {
                    acted = true;
                    act(box);
                }
            }
        });
        timer.start(10);
        const std::int64_t answer = AES::MessageBoxPresenter().present(a, parent);
        EXPECT_TRUE(acted);
        return answer;
    }
    // Looks for a button whose text matches the caption exactly. It returns nullptr when no button
    // matches, and qobject_cast also gives nullptr when the match is not a QPushButton.
    static QPushButton *buttonNamed(QMessageBox *box, const QString &caption)
    {
        for (QAbstractButton *b : box->buttons())
            if (b->text() == caption)
                return qobject_cast<QPushButton *>(b);
        return nullptr;
    }
};

// Each answer is the caption's 1-based position. These checks expect icon 3 to show as Question,
// no window title, application modality when there is no parent, and the first caption as the
// default button.
TEST_F(MessageBox, EachButtonAnswersItsNumber)
{
    const QStringList captions{QStringLiteral("Tak"), QStringLiteral("Nie"), QStringLiteral("Może")};
    const AES::AlertDefinition a = alert(3, QStringLiteral("Pytanie?"), QStringLiteral("a <b>tu</b>"), captions);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const std::int64_t answer = present(a, nullptr, [&](QMessageBox *box) {
            EXPECT_TRUE(box->windowTitle().isEmpty());
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(box->defaultButton(), buttonNamed(box, captions[0]));
            int plainExplanations = 0;
            for (QLabel *label : box->findChildren<QLabel *>()) {
                // The explanation contains <b> on purpose. Exactly one label must show it
                // literally and in plain-text format.
                if (label->text() == a.explanation && label->textFormat() == Qt::PlainText)
                    ++plainExplanations;
            }
            EXPECT_EQ(plainExplanations, 1) << "texts are never read as markup";
            QPushButton *b = buttonNamed(box, captions[k - 1]);
            ASSERT_NE(b, nullptr);
            b->click();
        });
        EXPECT_EQ(answer, k);
    }
}

// The button the alert names is the default one and holds the focus, so
// Return presses it; a number with no button gives the action.
TEST_F(MessageBox, ReturnPressesTheButtonTheAlertNames)
{
    const QStringList captions{QStringLiteral("Wyzeruj"), QStringLiteral("Anuluj")};
    struct Case {
        int named;
        std::int64_t pressed;
    };
    // The cases map the named button to the one actually pressed. Numbers 1 and 2 pick their own
    // button. Number 3, beyond the two captions, and number 0 both fall back to the first button.
    for (const Case c : {Case{2, 2}, Case{1, 1}, Case{3, 1}, Case{0, 1}}) {
        SCOPED_TRACE(c.named);
        AES::AlertDefinition a = alert(3, QStringLiteral("Na pewno?"), {}, captions);
        a.defaultButton = c.named;
        const std::int64_t answer = present(a, nullptr, [&](QMessageBox *box) {
            QPushButton *expected = buttonNamed(box, captions[c.pressed - 1]);
            EXPECT_EQ(box->defaultButton(), expected);
            EXPECT_TRUE(expected->isDefault());
            // With two captions, index 2 - pressed picks the other button: pressed 1 gives index
            // 1, and pressed 2 gives index 0.
            EXPECT_FALSE(buttonNamed(box, captions[2 - c.pressed])->isDefault());
            // Once the alert is the active window, the keyboard is on that button.
            EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 10000));
            QWidget *focused = QApplication::focusWidget();
            EXPECT_EQ(focused, expected);
            QTest::keyClick(focused ? focused : box, Qt::Key_Return);
        });
        EXPECT_EQ(answer, c.pressed);
    }
}

// Return and the keypad's Enter press the button that has the focus: in the
// reset question, Anuluj as it opens, Wyzeruj after Tab.
TEST_F(MessageBox, ReturnAndEnterPressTheFocusedButton)
{
    const QStringList captions{QStringLiteral("Wyzeruj"), QStringLiteral("Anuluj")};
    struct Case {
        const char *name;
        bool tab;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::int64_t pressed;
    };
    // With defaultButton 2, focus starts on the second caption, and the cases expect one Tab to
    // move it to the first. Keypad Enter has to carry KeypadModifier to be recognised as coming
    // from the keypad.
    const Case cases[] = {
        {"Return", false, Qt::Key_Return, {}, 2},
        {"keypad Enter", false, Qt::Key_Enter, Qt::KeypadModifier, 2},
        {"Tab, Return", true, Qt::Key_Return, {}, 1},
        {"Tab, keypad Enter", true, Qt::Key_Enter, Qt::KeypadModifier, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AES::AlertDefinition a = alert(3, QStringLiteral("Na pewno?"), {}, captions);
        a.defaultButton = 2;
        const std::int64_t answer = present(a, nullptr, [&](QMessageBox *box) {
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 10000));
            if (c.tab)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Before the key is sent, this confirms that the button which will receive it is the
            // one whose number the case expects.
            EXPECT_EQ(QApplication::focusWidget(), buttonNamed(box, captions[c.pressed - 1]));
            QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        });
        EXPECT_EQ(answer, c.pressed);
    }
}

TEST_F(MessageBox, EscapePressesCancelAndOneCaptionShowsOneButton)
{
    QWidget parent;
    // The parent is shown so the dialog opens with a visible parent. The first check then expects
    // window modality rather than application modality.
    parent.show();
    const std::int64_t escaped = present(alert(1, QStringLiteral("m"), {},
                                               {QStringLiteral("OK"), QStringLiteral("Anuluj")}),
                                         &parent, [](QMessageBox *box) {
                                             EXPECT_EQ(box->windowModality(), Qt::WindowModal);
                                             EXPECT_EQ(box->icon(), QMessageBox::Warning);
                                             // Escape answers 2, the number of the second caption.
                                             // The check at 319 expects icon 1 to appear as
                                             // Warning.
                                             QTest::keyClick(box, Qt::Key_Escape);
                                         });
    EXPECT_EQ(escaped, 2);

    const std::int64_t single = present(alert(2, QStringLiteral("m"), {}, {QStringLiteral("OK")}), nullptr,
                                        [](QMessageBox *box) {
                                            // A single caption produces exactly one button. The
                                            // next check expects icon 2 to appear as Critical.
                                            EXPECT_EQ(box->buttons().size(), 1);
                                            EXPECT_EQ(box->icon(), QMessageBox::Critical);
                                            box->buttons().first()->click();
                                        });
    EXPECT_EQ(single, 1);

    const std::int64_t closed = present(alert(0, QStringLiteral("m"), {}, {QStringLiteral("A"), QStringLiteral("B")}),
                                        nullptr, [](QMessageBox *box) { box->done(0); });
    EXPECT_EQ(closed, 0);
}

TEST_F(MessageBox, SelectableTextsCanBeSelectedAndReturnStillPressesTheAction)
{
    AES::AlertDefinition a = alert(1, QStringLiteral("Nie można"), QStringLiteral("Adres:\nbox@example.invalid"),
                                   {QStringLiteral("OK"), QStringLiteral("Anuluj")});
    // With selectable set, both the message label and the explanation label must accept selection
    // by mouse and by keyboard.
    a.selectable = true;
    const std::int64_t answer = present(a, nullptr, [&](QMessageBox *box) {
        // Whatever the style allows by itself, both texts can be selected
        // by mouse and by keyboard.
        const Qt::TextInteractionFlags both = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
        int selectableTexts = 0;
        for (QLabel *label : box->findChildren<QLabel *>())
            if ((label->textInteractionFlags() & both) == both &&
                (label->text() == a.message || label->text() == a.explanation))
                ++selectableTexts;
        EXPECT_EQ(selectableTexts, 2);
        // Return is sent to the box, not to a label. Even with selectable texts it still presses
        // the first caption, so the answer is 1.
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(answer, 1);
}

} // namespace
