// The text size: 0 is the platform's default size, and no stored size makes
// the text area unusable.
#include "text_area/MainTextArea.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace textarea;

namespace {

// Collects the QFont warnings caught by recordFontWarnings, and is cleared before each loop of
// cases so that only that loop's warnings are reported.
QStringList g_fontWarnings;

// Installed as the message handler around the loop. It keeps only messages that mention QFont and
// drops all others without passing them on.
void recordFontWarnings(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("QFont")))
        g_fontWarnings << message;
}

TEST(TextAreaFont, SizesAppliedWithinTheUsableRange)
{
    MainTextArea area;
    // The expected size for stored sizes of 0 and below, so it must itself be a usable positive
    // size.
    const double platform = QApplication::font(&area).pointSizeF();
    ASSERT_GT(platform, 0);
    struct Case {
        double stored;
        double used;
    };
    // A stored size of 0 or below falls back to the platform size. Too small or too large a size
    // is pulled to kMinFontSize or kMaxFontSize, including a value far beyond int's range.
    const Case cases[] = {
        {13, 13},
        {17, 17},
        {11.5, 11.5},
        {0, platform},
        {-4, platform},
        {1, MainTextArea::kMinFontSize},
        {100000, MainTextArea::kMaxFontSize},
        {double(std::numeric_limits<std::int64_t>::max()), MainTextArea::kMaxFontSize},
    };
    g_fontWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordFontWarnings);
    for (const Case &c : cases) {
        // Every case starts from 17, so no case's result depends on the size left by the case
        // before it.
        area.setFontSize(17);
        area.setFontSize(c.stored);
        EXPECT_DOUBLE_EQ(area.font().pointSizeF(), c.used) << c.stored;
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_fontWarnings.isEmpty()) << g_fontWarnings.join(u'\n').toStdString();
}

TEST(TextAreaFont, SizeChangeKeepsTheFamilyAndTheText)
{
    MainTextArea area;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(13);
    area.setFont(font);
    // The text holds a no-break space (U+00A0), which must come back unchanged after the size
    // change.
    area.setText(QStringLiteral("a\u00A0b"));
    area.setFontSize(16);
    EXPECT_EQ(area.font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(area.document()->defaultFont().pointSizeF(), 16);
    EXPECT_EQ(area.text(), QStringLiteral("a\u00A0b"));
}

} // namespace
