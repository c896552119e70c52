// The three sheets in a light and in a dark palette: the information text and
// the symbols of the add and remove segments stay readable, measured on the
// pixels the sheet shows.
#include "sheet_support.h"
#include "tests/support/Contrast.h"

#include "app/Pictures.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QTest>

#include <cmath>
#include <map>

namespace {

using contrast_test::contrast;
using contrast_test::inkContrast;

// What the sheet shows over the widget's rectangle (or the part of it given
// in the widget's coordinates).
QImage shown(QWidget &sheet, const QWidget *widget, QRect part = {})
{
    if (part.isNull())
        part = widget->rect();
    return sheet.grab(QRect(widget->mapTo(&sheet, part.topLeft()), part.size())).toImage();
}

struct Appearance {
    const char *name;
    QPalette (*palette)();
};

const Appearance kAppearances[] = {
    {"light", [] { return QApplication::style()->standardPalette(); }},
    // Dark grey buttons on a darker window, as a dark desktop theme gives.
    {"dark", [] { return QPalette(QColor(0x43, 0x43, 0x43), QColor(0x30, 0x30, 0x30)); }},
};

class SheetAppearance : public SheetTest {
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        pictures::setFolderForTesting(QStringLiteral(SPINACZ_TEST_RESOURCES));
        before = QApplication::palette();
        prefs::g.frazy = {QStringLiteral("Apple Watch")};
        prefs::g.wifi = {QStringLiteral("Wi-Fi")};
        prefs::g.modifySource = {QStringLiteral("napewno")};
        prefs::g.modifyTarget = {QStringLiteral("na pewno")};
    }
    void TearDown() override
    {
        SheetTest::TearDown();
        QApplication::setPalette(before);
        pictures::setFolderForTesting(QString());
    }
    QPalette before;
};

TEST_F(SheetAppearance, InformationTextAndSegmentSymbolsStayReadable)
{
    for (const Appearance &appearance : kAppearances) {
        QApplication::setPalette(appearance.palette());
        for (const char *name : {"winPhrase", "winWiFi", "winModify"}) {
            SCOPED_TRACE(std::string(appearance.name) + " " + name);
            RuleListSheet &sheet = open(QString::fromLatin1(name));
            sheet.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
            // A selected row turns the remove segment on.
            sheet.listBox().setSelectedRowIndex(0);
            ASSERT_TRUE(canRemove(sheet));

            EXPECT_GE(inkContrast(shown(sheet, sheet.labInfo().label())), 4.5);
            for (int i = 0; i < 2; ++i) {
                QToolButton *segment = sheet.sbAddRemove().SegmentAt(i).button();
                ASSERT_FALSE(segment->icon().isNull()) << "segment " << i;
                // The symbol's square in the middle of the segment.
                QRect symbol(QPoint(), segment->iconSize());
                symbol.moveCenter(segment->rect().center());
                EXPECT_GE(inkContrast(shown(sheet, segment, symbol)), 3.0) << "segment " << i;
            }
            sheet.close();
        }
    }
}

} // namespace
