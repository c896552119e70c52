// The links of the help pages in a light and in a dark palette: every link
// stands out from the page's background at least 4.5:1, measured on the
// pixels the help window shows.
#include "help_support.h"
#include "tests/support/Contrast.h"

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <map>

namespace {

using contrast_test::contrast;
using contrast_test::inkContrast;

// A palette of the given window, text and link colours.
QPalette paletteOf(QRgb window, QRgb text, QRgb link)
{
    const QColor ground = QColor::fromRgb(window), ink = QColor::fromRgb(text);
    QPalette p(ink, ground, ground.lighter(130), ground.darker(130), ground.darker(110), ink, ink, ground, ground);
    p.setColor(QPalette::Link, QColor::fromRgb(link));
    p.setColor(QPalette::LinkVisited, QColor::fromRgb(link));
    return p;
}

struct Appearance {
    const char *name;
    QPalette (*palette)();
};

const Appearance kAppearances[] = {
    {"standard", [] { return QApplication::style()->standardPalette(); }},
    // A light theme whose link colour is too pale for its background.
    {"light, pale links", [] { return paletteOf(0xf6f5f4, 0x2e3436, 0x62a0ea); }},
    // The dark desktop theme: blue links on dark grey.
    {"dark", [] { return paletteOf(0x323232, 0xeeeeee, 0x308cc6); }},
    // A dark theme whose link colour is the light theme's dark blue.
    {"dark, dark links", [] { return paletteOf(0x2b2b2b, 0xdddddd, 0x0000ff); }},
};

class HelpLinks : public HelpTest {
protected:
    void SetUp() override
    {
        HelpTest::SetUp();
        before = QApplication::palette();
    }
    void TearDown() override
    {
        HelpTest::TearDown();
        QApplication::setPalette(before);
    }
    QPalette before;
};

// Every link of the page shown, by its text, with the contrast its first
// line has on the screen (each scrolled into view in turn).
std::vector<std::pair<std::string, double>> linkContrasts(QTextBrowser *browser)
{
    std::vector<std::pair<std::string, double>> links;
    QTextDocument *doc = browser->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref().isEmpty())
                continue;
            QTextCursor cursor(doc);
            cursor.setPosition(fragment.position());
            browser->setTextCursor(cursor);
            browser->ensureCursorVisible();
            const QRect first = browser->cursorRect(cursor);
            QRect line = first;
            for (int p = fragment.position() + 1; p <= fragment.position() + fragment.length(); ++p) {
                cursor.setPosition(p);
                const QRect r = browser->cursorRect(cursor);
                if (r.top() != first.top())
                    break;
                line.setRight(r.left());
            }
            const double measured = line.width() > 4 ? inkContrast(browser->viewport()->grab(line).toImage()) : 0;
            links.emplace_back(fragment.text().toStdString(), measured);
        }
    }
    return links;
}

} // namespace

TEST_F(HelpLinks, EveryLinkStandsOutFromThePageInLightAndDarkPalettes)
{
    for (const Appearance &appearance : kAppearances) {
        SCOPED_TRACE(appearance.name);
        QApplication::setPalette(appearance.palette());
        winHelp *w = winHelp::instance();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        int links = 0;
        for (const QString &key : winHelp::pageKeys()) {
            w->showPage(key);
            for (const auto &[text, measured] : linkContrasts(w->HTMLhelp().browser())) {
                EXPECT_GE(measured, 4.5) << key.toStdString() << ": " << text;
                ++links;
            }
        }
        EXPECT_GT(links, 20);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(HelpLinks, PageShownFollowsAThemeChangedWhileItIsOpen)
{
    QApplication::setPalette(kAppearances[0].palette());
    winHelp *w = winHelp::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->showPage(QStringLiteral("window"));
    QTextBrowser *browser = w->HTMLhelp().browser();
    for (const Appearance &appearance : kAppearances) {
        SCOPED_TRACE(appearance.name);
        QApplication::setPalette(appearance.palette());
        QCoreApplication::processEvents();
        // The same page, on the new background, with readable links.
        EXPECT_EQ(w->HTMLhelp().currentFile(), QDir(kResources).filePath(QStringLiteral("quickhelp_window.html")));
        EXPECT_EQ(browser->palette().color(QPalette::Base), appearance.palette().color(QPalette::Window));
        const auto links = linkContrasts(browser);
        EXPECT_GE(links.size(), 5u);
        for (const auto &[text, measured] : links)
            EXPECT_GE(measured, 4.5) << text;
    }
    // Read again, the page kept its place in the history.
    w->HTMLhelp().GoBack();
    EXPECT_EQ(w->HTMLhelp().currentFile(), QDir(kResources).filePath(QStringLiteral("quickhelp_Hello.html")));
    w->HTMLhelp().GoForward();
    EXPECT_EQ(w->HTMLhelp().currentFile(), QDir(kResources).filePath(QStringLiteral("quickhelp_window.html")));
}
