// The side bar: the boxes take their settings when the window opens, write
// them back when they change, and keep the enabled states of the boxes and
// buttons that depend on them; the master box is never remembered.
#include "behaviour_support.h"

#include "platform/Exceptions.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using platform::CheckBox;

namespace {

// Every box with the setting it shows.
struct Binding {
    const char *box;
    bool prefs::Model::*setting;
};
const Binding kBindings[] = {
    {"cbNBS", &prefs::Model::addNonBreakingSpaces},     {"cbNBSone", &prefs::Model::spinajZnaki},
    {"cbRemoveNBS", &prefs::Model::usuwajTwardeSpacje}, {"cbRemoveNBSpl", &prefs::Model::onlyAfterOgonki},
    {"cbNBSphrase", &prefs::Model::zawszeŁącz},         {"cbNBSnumbers", &prefs::Model::afterNumbers},
    {"cbNBSvar", &prefs::Model::afterVariables},        {"cbNBSphraseFix", &prefs::Model::fixCase},
    {"cbWIFI", &prefs::Model::nonbreakingHyphen},       {"cbWifiFix", &prefs::Model::fixWifiCase},
    {"cbModify", &prefs::Model::modifyPhrases},         {"cbIgnoreHTML", &prefs::Model::ignoreHTML},
};

bool enabled(winMain &w, const char *name)
{
    return w.find<platform::Control>(QString::fromLatin1(name)).Enabled();
}

// What holds whenever the window is open: each box shows its setting, and
// each dependant is enabled exactly when the boxes above it are ticked.
void expectSideBarInvariants(winMain &w)
{
    for (const Binding &b : kBindings)
        EXPECT_EQ(w.find<CheckBox>(QString::fromLatin1(b.box)).Value(), prefs::g.*b.setting) << b.box;

    const bool nbs = w.cbNBS().Value();
    for (const char *joining : {"cbNBSone", "cbNBSnumbers", "cbNBSvar", "cbNBSphrase"})
        EXPECT_EQ(enabled(w, joining), nbs) << joining;
    const bool phrase = nbs && w.cbNBSphrase().Value();
    EXPECT_EQ(enabled(w, "cbNBSphraseFix"), phrase);
    EXPECT_EQ(enabled(w, "pbNBSphrase"), phrase);
    EXPECT_EQ(enabled(w, "pbNBSvar"), nbs && w.cbNBSvar().Value());
    EXPECT_EQ(enabled(w, "cbRemoveNBSpl"), w.cbRemoveNBS().Value());
    EXPECT_EQ(enabled(w, "cbWifiFix"), w.cbWIFI().Value());
    EXPECT_EQ(enabled(w, "pbWIFI"), w.cbWIFI().Value());
    EXPECT_EQ(enabled(w, "pbWarning"), w.cbModify().Value());
    for (const char *always : {"cbNBS", "cbRemoveNBS", "cbWIFI", "cbModify", "cbIgnoreHTML", "pbHelp"})
        EXPECT_TRUE(enabled(w, always)) << always;
}

prefs::Model allOff()
{
    prefs::Model m;
    m.spinajZnaki = false;
    return m;
}

// The settings the load gives on a first start.
prefs::Model loadDefaults()
{
    prefs::Model m = allOff();
    m.spinajZnaki = m.zawszeŁącz = m.nonbreakingHyphen = m.ignoreHTML = true;
    return m;
}

} // namespace

TEST_F(BehaviourTest, OpeningShowsTheSettingsAndTicksTheMasterBoxForAnyJoiningOption)
{
    struct Case {
        const char *what;
        prefs::Model before;
        bool master;
    };
    std::vector<Case> cases;
    cases.push_back({"first start", loadDefaults(), true});
    cases.push_back({"all off", allOff(), false});
    {
        prefs::Model m = allOff();
        m.afterVariables = true;
        cases.push_back({"only placeholders", m, true});
    }
    {
        // Dependants ticked under unticked parents stay ticked and disabled.
        prefs::Model m = allOff();
        m.spinajZnaki = m.fixCase = m.onlyAfterOgonki = m.fixWifiCase = true;
        cases.push_back({"ticked dependants of unticked parents", m, true});
    }
    {
        // A later window of the same run: the master box as the user left it.
        prefs::Model m = allOff();
        m.addNonBreakingSpaces = true;
        m.modifyPhrases = true;
        cases.push_back({"master on, no joining option", m, true});
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prefs::g = c.before;
        winMain &w = main();
        EXPECT_EQ(w.cbNBS().Value(), c.master);
        EXPECT_EQ(prefs::g.addNonBreakingSpaces, c.master);
        // Nothing but the master switch changed.
        prefs::Model expected = c.before;
        expected.addNonBreakingSpaces = c.master;
        for (const Binding &b : kBindings)
            EXPECT_EQ(prefs::g.*b.setting, expected.*b.setting) << b.box;
        expectSideBarInvariants(w);
        closeMain();
    }
}

TEST_F(BehaviourTest, BoxesWriteTheirSettingsAndSwitchTheirDependants)
{
    prefs::g = loadDefaults();
    prefs::g.fixCase = true;
    winMain &w = main();
    expectSideBarInvariants(w);

    // The master box off: the joining options keep their ticks and settings.
    w.cbNBS().setValue(false);
    EXPECT_FALSE(prefs::g.addNonBreakingSpaces);
    EXPECT_TRUE(w.cbNBSone().Value() && w.cbNBSphrase().Value() && w.cbNBSphraseFix().Value());
    EXPECT_TRUE(prefs::g.spinajZnaki && prefs::g.zawszeŁącz && prefs::g.fixCase);
    EXPECT_FALSE(enabled(w, "cbNBSphraseFix"));
    expectSideBarInvariants(w);
    w.cbNBS().setValue(true);
    EXPECT_TRUE(enabled(w, "cbNBSphraseFix") && enabled(w, "pbNBSphrase"));
    expectSideBarInvariants(w);

    // Unticking every joining option leaves the master box ticked.
    w.cbNBSone().setValue(false);
    w.cbNBSphrase().setValue(false);
    EXPECT_TRUE(w.cbNBS().Value());
    EXPECT_TRUE(prefs::g.fixCase); // kept while its box is disabled
    expectSideBarInvariants(w);

    // With the master box off, ticking a joining option ticks it again:
    // from code, as the placeholder sheet does, and by the user's click.
    w.cbNBS().setValue(false);
    w.cbNBSvar().setValue(true);
    EXPECT_TRUE(w.cbNBS().Value() && prefs::g.addNonBreakingSpaces && prefs::g.afterVariables);
    EXPECT_TRUE(enabled(w, "pbNBSvar"));
    expectSideBarInvariants(w);
    w.cbNBSvar().setValue(false);
    EXPECT_FALSE(prefs::g.afterVariables);
    EXPECT_FALSE(enabled(w, "pbNBSvar"));
    EXPECT_TRUE(w.cbNBS().Value());
    w.cbNBS().setValue(false);
    w.cbNBS().setValue(true);
    QTest::mouseClick(w.cbNBSnumbers().box(), Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_TRUE(prefs::g.afterNumbers);
    expectSideBarInvariants(w);

    // The other parents: sub-options keep ticks and settings when disabled.
    w.cbRemoveNBS().setValue(true);
    w.cbRemoveNBSpl().setValue(true);
    w.cbWifiFix().setValue(true);
    w.cbModify().setValue(true);
    expectSideBarInvariants(w);
    w.cbRemoveNBS().setValue(false);
    w.cbWIFI().setValue(false);
    w.cbModify().setValue(false);
    w.cbIgnoreHTML().setValue(false);
    EXPECT_TRUE(prefs::g.onlyAfterOgonki && prefs::g.fixWifiCase);
    EXPECT_FALSE(prefs::g.usuwajTwardeSpacje || prefs::g.nonbreakingHyphen || prefs::g.modifyPhrases ||
                 prefs::g.ignoreHTML);
    expectSideBarInvariants(w);
}

TEST_F(BehaviourTest, MasterBoxIsNotRememberedButRebuiltFromTheJoiningOptions)
{
    prefs::g = loadDefaults();
    main().cbNBS().setValue(false);
    ASSERT_FALSE(prefs::g.addNonBreakingSpaces);
    closeMain();
    EXPECT_TRUE(main().cbNBS().Value());
    EXPECT_TRUE(prefs::g.addNonBreakingSpaces);
    closeMain();

    // Without a joining option the next window shows it as last left.
    prefs::g = allOff();
    EXPECT_FALSE(main().cbNBS().Value());
    main().cbNBS().setValue(true);
    closeMain();
    EXPECT_TRUE(main().cbNBS().Value());
    expectSideBarInvariants(main());
}

TEST_F(BehaviourTest, EditorAndHelpButtonsOpenTheirWindowsOnTheMainWindow)
{
    prefs::g = loadDefaults();
    winMain &w = main();

    // No sheet in the program yet: the press is journalled and nothing opens.
    w.pbNBSphrase().button()->click();
    EXPECT_TRUE(GEMDOS::dziennik_all().contains(QStringLiteral("brak okna: winPhrase")));

    QPointer<QWidget> sheet;
    app.windows.winPhrase = [&sheet]() -> QWidget * {
        if (!sheet)
            sheet = new QWidget;
        return sheet;
    };
    w.pbNBSphrase().button()->click();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), &w);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    delete sheet;

    // The sheets' own ShowModal, when a window module gives one.
    QStringList calls;
    app.windows.winModify = [&w]() -> QWidget * { return w.content(); };
    app.windows.showModal = [&](QWidget *s, QWidget *parent) {
        calls << QStringLiteral("modal %1 on %2").arg(s == w.content()).arg(parent == &w);
    };
    w.pbWarning().setEnabled(true);
    w.pbWarning().button()->click();
    EXPECT_EQ(calls, QStringList({"modal 1 on 1"}));

    // Help: the page "window" first, then the window shown on its own.
    calls.clear();
    QWidget help;
    app.windows.winHelp = [&]() -> QWidget * {
        calls << QStringLiteral("winHelp");
        return &help;
    };
    app.windows.showPage = [&](QWidget *h, const QString &page) {
        calls << QStringLiteral("showPage ") + page + (h == &help ? "" : " elsewhere");
    };
    w.pbHelp().button()->click();
    EXPECT_EQ(calls, QStringList({"winHelp", "showPage window", "winHelp"}));
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.parentWidget(), nullptr);
}

// A focused side-bar button is pressed by Return and keypad Enter as by
// Space, as every push button of the desktop is.
TEST_F(BehaviourTest, FocusedSideBarButtonsArePressedBySpaceReturnAndEnter)
{
    prefs::g = loadDefaults();
    winMain &w = main();
    QStringList opened;
    const auto window = [&opened](const char *name) {
        return [&opened, name]() -> QWidget * {
            opened << QString::fromLatin1(name);
            return nullptr;
        };
    };
    app.windows.winPhrase = window("winPhrase");
    app.windows.winVariables = window("winVariables");
    app.windows.winHelp = window("winHelp");
    struct Case {
        QAbstractButton *button;
        const char *keyName;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *opens;
    };
    w.pbNBSphrase().setEnabled(true);
    w.pbNBSvar().setEnabled(true);
    const Case cases[] = {
        {w.pbNBSphrase().button(), "Space", Qt::Key_Space, Qt::NoModifier, "winPhrase"},
        {w.pbNBSphrase().button(), "Return", Qt::Key_Return, Qt::NoModifier, "winPhrase"},
        {w.pbNBSvar().button(), "Enter", Qt::Key_Enter, Qt::KeypadModifier, "winVariables"},
        {w.pbHelp().button(), "Return", Qt::Key_Return, Qt::NoModifier, "winHelp"},
        {w.pbHelp().button(), "Enter", Qt::Key_Enter, Qt::KeypadModifier, "winHelp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.opens << " by " << c.keyName);
        opened.clear();
        c.button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.button, c.key, c.modifiers);
        EXPECT_EQ(opened.value(0), QString::fromLatin1(c.opens));
    }

    // With a modifier, or on a button that is off, Return presses nothing.
    opened.clear();
    QTest::keyClick(w.pbNBSphrase().button(), Qt::Key_Return, Qt::ControlModifier);
    w.pbNBSphrase().setEnabled(false);
    QTest::keyClick(w.pbNBSphrase().button(), Qt::Key_Return);
    EXPECT_TRUE(opened.isEmpty());
}
