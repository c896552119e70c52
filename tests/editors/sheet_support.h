/*
 * Fixture for the editor sheet tests. SetUp registers a fresh App, joins the editors module to it,
 * resets the AES table, clears the GEMDOS journal and resets prefs::g, so each test starts from
 * default settings with an empty journal. Sheets got through open() are recorded in opened and
 * closed by TearDown, which then flushes deferred deletions. The static helpers read a sheet's
 * list rows, the state of its add/remove segments, press a segment and find the open cell editor.
 */
#pragma once
// The editor sheets as the program opens them, on a registered application
// object, with settings chosen by the test.
#include "app/App.h"
#include "editors/EditorsModule.h"
#include "editors/RuleListSheet.h"
#include "settings/fixedHelpButton.h"
#include "settings/AESTable.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.registerAsApplicationObject();
        editors::join(app);
        AES::resetTableForTesting();
        GEMDOS::clearJournalForTesting();
        prefs::g = prefs::Model{};
    }
    void TearDown() override
    {
        // A QPointer turns null once its sheet is destroyed, so only sheets still alive are
        // closed.
        for (const QPointer<RuleListSheet> &s : opened)
            if (s)
                s->close();
        // Widgets scheduled with deleteLater are destroyed here, before the next test builds new
        // ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The sheet of the class, built and opened as its side-bar button does.
    template <typename W>
    W &open()
    {
        // Recorded whatever W::instance() returns, so that TearDown closes it even after a failed
        // check.
        W *sheet = W::instance();
        opened.push_back(sheet);
        return *sheet;
    }
    // The sheet by the name of its class.
    RuleListSheet &open(const QString &name)
    {
        if (name == QLatin1String("winPhrase"))
            return open<winPhrase>();
        if (name == QLatin1String("winWiFi"))
            return open<winWiFi>();
        // Any name other than the two above yields winModify.
        return open<winModify>();
    }

    static QStringList rows(const RuleListSheet &sheet, int column = 0)
    {
        QStringList texts;
        platform::ListBox &list = sheet.listBox();
        // The loop runs up to LastRowIndex inclusive, so a value below zero gives an empty list.
        for (std::int64_t i = 0; i <= list.LastRowIndex(); ++i)
            texts << list.CellTextAt(i, column);
        return texts;
    }
    // Segment 0 is the add segment and segment 1 the remove segment.
    static bool canAdd(const RuleListSheet &sheet) { return sheet.sbAddRemove().SegmentAt(0).Enabled(); }
    static bool canRemove(const RuleListSheet &sheet) { return sheet.sbAddRemove().SegmentAt(1).Enabled(); }
    static void press(RuleListSheet &sheet, int segment) { sheet.sbAddRemove().SegmentAt(segment).button()->click(); }
    static QLineEdit *editor(const RuleListSheet &sheet)
    {
        // Null when no editor is open or when the open one is not a QLineEdit.
        return qobject_cast<QLineEdit *>(sheet.listBox().view()->openEditor.data());
    }

    App app;
    std::vector<QPointer<RuleListSheet>> opened;
};
