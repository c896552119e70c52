// A drag out of the main text area never offers other programs more than
// the X11 drag transfer carries (a larger one ended the program); a drop in
// the area still brings the whole text.
#include "text_area/MainTextArea.h"
#include "text_area/TextAreaDrag.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace textarea;

namespace {

using textarea::kMaxDragOutBytes;

// What another program is offered: the formats, and the text's bytes.
void expectOffersNothing(const QMimeData &data)
{
    EXPECT_TRUE(data.formats().isEmpty());
    EXPECT_FALSE(data.hasText());
    EXPECT_TRUE(data.data(QStringLiteral("text/plain")).isEmpty());
    EXPECT_TRUE(data.data(QStringLiteral("text/plain;charset=utf-8")).isEmpty());
}

TEST(TextAreaDrag, DragDataOffersTextUpToTheBoundInUtf8)
{
    const QString one = QStringLiteral("a"), two = QStringLiteral("ą"), three = QStringLiteral("\u2011");
    const QString four = QStringLiteral("\U0001F600");
    struct Case {
        const char *name;
        QString text;
        bool offered;
    };
    const Case cases[] = {
        {"ASCII at the bound", one.repeated(kMaxDragOutBytes), true},
        {"ASCII a byte over", one.repeated(kMaxDragOutBytes + 1), false},
        {"two-byte letters at the bound", two.repeated(kMaxDragOutBytes / 2), true},
        {"two-byte letters a character over", two.repeated(kMaxDragOutBytes / 2) + one, false},
        {"three-byte hyphens just under", three.repeated(kMaxDragOutBytes / 3) + one, true},
        {"three-byte hyphens over", three.repeated(kMaxDragOutBytes / 3 + 1), false},
        {"four-byte pairs at the bound", four.repeated(kMaxDragOutBytes / 4), true},
        {"four-byte pairs over", four.repeated(kMaxDragOutBytes / 4) + one, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QMimeData> data(textarea::dragData(c.text));
        if (c.offered) {
            EXPECT_EQ(data->text(), c.text);
            EXPECT_EQ(data->data(QStringLiteral("text/plain")).size(), c.text.toUtf8().size());
            EXPECT_FALSE(textarea::isHeldDrag(data.get()));
        } else {
            expectOffersNothing(*data);
            EXPECT_TRUE(textarea::isHeldDrag(data.get()));
        }
        EXPECT_EQ(textarea::droppedText(data.get()), c.text) << "a drop in the area gets it all";
        EXPECT_EQ(textarea::utf8Size(c.text), c.text.toUtf8().size());
    }
}

// Lines of two-byte letters, just over the bound in all.
QString textOverTheBound()
{
    const QString line = QStringLiteral("ąę").repeated(50) + QLatin1Char('\n');
    QString text = line.repeated(kMaxDragOutBytes / (line.size() * 2 - 1) + 1);
    text.chop(1);
    return text;
}

class TextAreaDragOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        area.resize(400, 300);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }

    // Presses on the selection and moves past the drag distance: the editor
    // starts its drag, and the data it offers is kept until the drag object
    // goes.
    QMimeData *dragSelection()
    {
        const QPoint from = area.cursorRect(area.textCursor()).center() - QPoint(4, 0);
        const QPoint to = from + QPoint(QGuiApplication::styleHints()->startDragDistance() + 20, 0);
        QWidget *viewport = area.viewport();
        QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        const QList<QDrag *> drags = area.findChildren<QDrag *>();
        return drags.isEmpty() ? nullptr : drags.last()->mimeData();
    }

    // The first line selected from its start to its end.
    void selectFirstLine()
    {
        QTextCursor cursor = area.textCursor();
        cursor.setPosition(0);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        area.setTextCursor(cursor);
    }

    MainTextArea area;
};

TEST_F(TextAreaDragOut, ASelectionOverTheBoundOffersOtherProgramsNothing)
{
    const QString text = textOverTheBound();
    ASSERT_GT(text.toUtf8().size(), kMaxDragOutBytes);
    area.setText(text);
    area.selectAll();
    QMimeData *data = dragSelection();
    ASSERT_NE(data, nullptr) << "the drag started";
    expectOffersNothing(*data);
    EXPECT_EQ(area.text(), text) << "nothing dragged away";

    // Copying it stays the way to take it elsewhere.
    area.selectAll();
    area.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

TEST_F(TextAreaDragOut, ASmallerSelectionIsOfferedWithItsHardCharacters)
{
    area.setText(QStringLiteral("w\u00A0domu i\u00A0Wi\u2011Fi\nz\u00A0kotem"));
    selectFirstLine();
    QMimeData *data = dragSelection();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("w\u00A0domu i\u00A0Wi\u2011Fi"));
}

TEST_F(TextAreaDragOut, TheAreaTakesTheDropOfADragTooLargeToOffer)
{
    area.setText(QStringLiteral("początek koniec"));
    const QString large = textOverTheBound();
    const std::unique_ptr<QMimeData> data(textarea::dragData(large));
    QWidget *viewport = area.viewport();
    const QPoint at = area.cursorRect(QTextCursor(area.document())).center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // A text this large is put in away from the UI thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !area.isBuilding(); }, 60000));
    EXPECT_EQ(area.text(), large + QStringLiteral("początek koniec"));
}

} // namespace
