#include "platform/DisplayServer.h"
#include "platform/Random.h"
#include "platform/Screens.h"
#include "platform/SystemFacts.h"
#include "platform/SystemLog.h"

#include <gtest/gtest.h>

#include <set>

TEST(SystemFacts, KernelReleaseParses)
{
    struct Case {
        const char *release;
        std::int64_t major, minor, patch;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
        {"6.8", 6, 8, 0},
        {"6.1.76+rpt-rpi-v8", 6, 1, 76},
        {"", 0, 0, 0},
        {"x.y", 0, 0, 0},
    };
    for (const Case &c : cases) {
        const auto v = platform::parseKernelRelease(QString::fromLatin1(c.release));
        EXPECT_EQ(v.major, c.major) << c.release;
        EXPECT_EQ(v.minor, c.minor) << c.release;
        EXPECT_EQ(v.patch, c.patch) << c.release;
    }
}

TEST(SystemFacts, AppleM1IsRecognisedOnlyForM1)
{
    EXPECT_TRUE(platform::cpuIsAppleM1(QStringLiteral("model name\t: Apple M1 Pro")));
    EXPECT_TRUE(platform::cpuIsAppleM1(QStringLiteral("model name\t: apple m1")));
    EXPECT_FALSE(platform::cpuIsAppleM1(QStringLiteral("model name\t: Apple M2")));
    EXPECT_FALSE(platform::cpuIsAppleM1(QStringLiteral("model name\t: Intel(R) Xeon(R) CPU")));
    EXPECT_FALSE(platform::cpuIsAppleM1(QString()));
}

TEST(SystemFacts, ResourcesFolderIsNamedAfterTheApplication)
{
    const QString path = platform::resourcesFolder();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/share/pl.riraza.Spinacz/Resources"))) << path.toStdString();
}

TEST(Random, LettersAreLowerCaseAsciiAndNeverRepeatBetweenCalls)
{
    EXPECT_TRUE(platform::randomLetters(0).isEmpty());
    EXPECT_TRUE(platform::randomLetters(-5).isEmpty());
    std::set<QString> seen;
    for (int i = 0; i < 10000; ++i) {
        const QString s = platform::randomLetters(45);
        ASSERT_EQ(s.size(), 45);
        for (QChar c : s)
            ASSERT_TRUE(c >= u'a' && c <= u'z');
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 10000u);
}

// The back end the toolkit is given: the one asked for when it can open,
// else X when its server answers, else Wayland when its compositor does;
// none when nothing can open (the toolkit would abort). A server is asked
// only when it is named or asked for.
TEST(DisplayServer, BackEndChosenByWhatAnswers)
{
    struct Case {
        const char *asked, *wayland, *display;
        bool xAnswers, waylandAnswers;
        const char *chosen; // nullptr: no display
    } cases[] = {
        {"", "", "", true, true, nullptr}, // a bus activation before the session's display is set
        {"", "", ":0", true, false, "xcb"},
        {"", "", ":0", false, false, nullptr},      // DISPLAY names a server that is gone
        {"", "wayland-0", ":0", true, true, "xcb"}, // XWayland: window positions can be set
        {"", "wayland-0", ":0", false, true, "wayland"},
        {"", "wayland-0", "", false, true, "wayland"},
        {"", "wayland-0", "", false, false, nullptr}, // no compositor, or no Wayland back end
        {"", "wayland-0", ":0", false, false, nullptr},
        {"offscreen", "", "", false, false, "offscreen"}, // how the tests run
        {"minimal", "", "", false, false, "minimal"},
        {"vnc:size=800x600", "", "", false, false, "vnc:size=800x600"},
        {"xcb", "wayland-0", "", true, true, nullptr}, // X asked for, none named
        {"xcb", "", ":0", true, false, "xcb"},
        {"xcb", "", ":0", false, false, nullptr},
        {"wayland", "wayland-0", ":0", true, true, "wayland"}, // an asked choice stands
        {"wayland", "", ":0", true, false, nullptr},
        {"wayland;xcb", "", ":0", true, false, "wayland;xcb"},
        {"wayland-egl", "wayland-1", "", false, true, "wayland-egl"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked << " / " << c.wayland << " / " << c.display << " / X " << c.xAnswers
                                        << " / Wayland " << c.waylandAnswers);
        int xAsked = 0;
        const platform::DisplayProbes probes{[&] {
                                                 ++xAsked;
                                                 return c.xAnswers;
                                             },
                                             [&] { return c.waylandAnswers; }};
        const std::optional<QByteArray> chosen = platform::chooseBackEnd(c.asked, c.wayland, c.display, probes);
        EXPECT_EQ(chosen.has_value(), c.chosen != nullptr);
        if (chosen && c.chosen) {
            EXPECT_EQ(*chosen, QByteArray(c.chosen));
        }
        if (*c.display == 0) {
            EXPECT_EQ(xAsked, 0) << "no X server to ask";
        }
    }
}

TEST(SystemLog, MessagesWithFormatCharactersReachTheSinkVerbatim)
{
    auto rec = std::make_shared<platform::RecordingSystemLog>();
    auto previous = platform::setSystemLogSink(rec);
    platform::systemLog(QStringLiteral("100%s %n %@"));
    platform::setSystemLogSink(previous);
    ASSERT_EQ(rec->lines.size(), 1u);
    EXPECT_EQ(rec->lines[0], QStringLiteral("100%s %n %@"));
    // The real sink must not crash on the same text.
    platform::systemLog(QStringLiteral("spinacz test line 100%s %n %@"));
}

TEST(Screens, PrimaryScreenIsAtTheOrigin)
{
    const auto list = platform::screens();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].left, 0);
    EXPECT_EQ(list[0].top, 0);
    EXPECT_GT(list[0].width, 0);
    platform::setScreensForTesting([] {
        return std::vector<platform::ScreenInfo>{{0, 0, 1440, 900, 0, 25, 1440, 875}};
    });
    EXPECT_EQ(platform::screens().at(0).availableTop, 25);
    platform::setScreensForTesting({});
}

// Wayland alone keeps the places of top-level windows from the program, in
// whichever of its variants the toolkit runs.
TEST(Screens, WindowPlacesAreToldEverywhereButUnderWayland)
{
    const struct {
        const char *backEnd;
        bool told;
    } cases[] = {
        {"xcb", true},      {"offscreen", true},    {"minimal", true},
        {"vnc", true},      {"eglfs", true},        {"", true},
        {"wayland", false}, {"wayland-egl", false}, {"wayland-xcomposite-egl", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::windowPlacesTold(c.backEnd), c.told) << c.backEnd;
    EXPECT_TRUE(platform::windowPlacesTold()) << "the tests run offscreen";
}
