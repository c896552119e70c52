// What a large text took goes back to the system soon after the text has
// left the area, without anyone trimming the allocator: the program keeps
// running for other programs once its window is closed.
#include "text_area/MainTextArea.h"
#include "text_area/TextWhenAsked.h"
#include "text_area/UndoBudget.h"
#include "platform/ThreadHandOver.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>

using namespace textarea;
#endif

namespace {

// The process's resident memory, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// About 4 MB of short lines: a document of many paragraphs, each of its
// blocks small enough to come from the middle of the allocator's arenas.
QString shortLines()
{
    QString text;
    for (int line = 0; line < 200000; ++line)
        text += QStringLiteral("wiersz ") + QString::number(line) + QStringLiteral(" w\u00A0domu\n");
    return text;
}

void waitForBuild(MainTextArea &area)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area.isBuilding(); }, 120000)) << "the text was never shown";
}

// The area shows the large text, then it leaves by each way: what it took
// goes back within a few seconds, the event loop turning meanwhile.
TEST(TextAreaMemory, ALargeTextThatLeftGoesBackToTheSystem)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(SPINACZ_TSAN)
    GTEST_SKIP() << "glibc's allocator alone, not a sanitizer's, keeps and gives back memory this way";
#else
    platform::keepFreedMemoryShort();
    const QString large = shortLines();
    const auto close = [](std::unique_ptr<MainTextArea> &area) { area.reset(); };
    struct Case {
        const char *name;
        // Left while the text is still being built, once it has taken this
        // much; else once it is shown.
        qint64 whileBuilt;
        std::function<void(std::unique_ptr<MainTextArea> &)> leave;
    };
    const Case cases[] = {
        {"the area closed with its window", 0, close},
        {"the area closed while the text is built", qint64{60} << 20, close},
        {"the area closed as the built text comes", -1, close},
        {"replaced by a short text, Undo left its text alone", 0,
         [](std::unique_ptr<MainTextArea> &area) {
             textarea::replaceWithinUndoBudget(*area, QStringLiteral("krótki"), 0);
             waitForBuild(*area);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto area = std::make_unique<MainTextArea>();
        area->resize(500, 300);
        area->show();
        area->setText(QStringLiteral("przed"));
        QApplication::processEvents();
        malloc_trim(0);
        const qint64 before = residentBytes();
        textarea::replaceWithinUndoBudget(*area, large);
        if (c.whileBuilt < 0) {
            // Built and handed over, the area has not taken it yet.
            ASSERT_TRUE(platform::workPool()->waitForDone(120000));
        } else if (c.whileBuilt > 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return residentBytes() - before > c.whileBuilt || !area->isBuilding(); },
                                        120000));
        } else {
            waitForBuild(*area);
            area->repaint();
        }
        const qint64 held = residentBytes() - before;
        ASSERT_GT(held, qint64{20} << 20) << "the text took too little to tell";
        c.leave(area);
        // Left to itself, the allocator keeps most of it for good.
        const bool back = QTest::qWaitFor([&] { return residentBytes() - before < held / 4; }, 5000);
        EXPECT_TRUE(back) << (residentBytes() - before) / 1024 / 1024 << " MB of " << held / 1024 / 1024
                          << " MB still held";
    }
#endif
}

// A large copy held for other programs, made and read by them, then pasted
// in the program, holds its UTF-8 alone (about half the text's memory for
// Polish text), not the text beside it.
TEST(TextAreaMemory, ACopyHeldForOtherProgramsHoldsItsUtf8Alone)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(SPINACZ_TSAN)
    GTEST_SKIP() << "glibc's allocator alone, not a sanitizer's, keeps and gives back memory this way";
#else
    platform::keepFreedMemoryShort();
    const auto settled = [] {
        malloc_trim(0);
        return residentBytes();
    };
    const qint64 before = settled();
    // 18 MB of text, 12 MB of UTF-8, made by the copy alone.
    const textarea::TextWhenAsked copy([] {
        return QStringLiteral("za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144 w\u00A0domu\n")
            .repeated(300000);
    });
    const qsizetype utf8 = copy.data(QStringLiteral("text/plain")).size();
    ASSERT_GT(utf8, qsizetype{8} << 20);
    const auto held = [&] { return settled() - before; };
    EXPECT_LT(held(), utf8 * 3 / 2) << held() / 1024 / 1024 << " MB held for " << utf8 / 1024 / 1024
                                    << " MB of UTF-8, read by other programs";
    EXPECT_EQ(copy.text().toUtf8().size(), utf8);
    EXPECT_LT(held(), utf8 * 3 / 2) << held() / 1024 / 1024 << " MB held for " << utf8 / 1024 / 1024
                                    << " MB of UTF-8, pasted in the program after";
#endif
}

// The area goes with a large selection still offered to other programs, as
// the primary selection and copied to the clipboard: from then on the two
// hold the UTF-8 of the selection alone, once (not the whole text they were
// made of, nor the text beside it), and hand other programs the selection
// as it was. On a display of the test's own, which has a primary selection.
TEST(TextAreaMemory, OffersLeftByAnAreaThatWentHoldTheSelectionsUtf8Alone)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(SPINACZ_TSAN)
    GTEST_SKIP() << "glibc's allocator alone, not a sanitizer's, keeps and gives back memory this way";
#else
    const char *onX11 = "SPINACZ_MEMORY_TEST_ON_X11";
    if (qEnvironmentVariable(onX11) != QLatin1String("1")) {
        testenv::runAgainOnOwnDisplay(
            onX11, QStringLiteral("TextAreaMemory.OffersLeftByAnAreaThatWentHoldTheSelectionsUtf8Alone"),
            QStringLiteral("1024x768x24"), false);
        return;
    }
    platform::keepFreedMemoryShort();
    const auto settled = [] {
        malloc_trim(0);
        return residentBytes();
    };
    // 8 MB of text, its UTF-8 about half of that.
    const QString large = shortLines().repeated(2);
    const int length = int(large.size());
    struct Case {
        const char *name;
        int from;
        int to;
    };
    const Case cases[] = {
        {"a sixteenth of the text", length / 2, length / 2 + length / 16},
        {"the whole text", 0, length},
    };
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto area = std::make_unique<MainTextArea>();
        area->resize(500, 300);
        area->show();
        // A text of the area's own, as a paste leaves it, shared with nothing.
        textarea::replaceWithinUndoBudget(*area, QString(large.constData(), large.size()));
        waitForBuild(*area);
        QTextCursor cursor = area->textCursor();
        cursor.setPosition(c.from);
        cursor.setPosition(c.to - 1, QTextCursor::KeepAnchor);
        area->setTextCursor(cursor);
        // Selected by the keys, as the user does, which offer it as the
        // primary selection.
        QTest::keyClick(area.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(area.get(), Qt::Key_C, Qt::ControlModifier);
        ASSERT_TRUE(clipboard->ownsSelection() && clipboard->ownsClipboard());
        for (const QClipboard::Mode mode : {QClipboard::Selection, QClipboard::Clipboard})
            ASSERT_NE(dynamic_cast<const TextWhenAsked *>(clipboard->mimeData(mode)), nullptr) << "made when asked";
        const QByteArray expected = large.mid(c.from, c.to - c.from).toUtf8();
        area.reset();
        ASSERT_TRUE(platform::workPool()->waitForDone(60000));
        const qint64 withOffers = settled();
        for (const QClipboard::Mode mode : {QClipboard::Selection, QClipboard::Clipboard}) {
            const QMimeData *offer = clipboard->mimeData(mode);
            ASSERT_NE(offer, nullptr);
            EXPECT_TRUE(offer->data(QStringLiteral("text/plain")) == expected) << "read by another program";
        }
        // What the offers hold, the area's leftovers aside.
        clipboard->clear(QClipboard::Clipboard);
        clipboard->clear(QClipboard::Selection);
        const qint64 held = withOffers - settled();
        EXPECT_LT(held, expected.size() * 5 / 4 + (qint64{1} << 20))
            << held / 1024 << " kB held for " << expected.size() / 1024 << " kB of UTF-8";
    }
#endif
}

} // namespace
