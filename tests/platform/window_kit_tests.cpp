// A failing window event or handler goes to the failure report the shell
// hands the window kit, named by the entry it left, and never unwinds
// through the toolkit.
#include "platform/Exceptions.h"
#include "platform/WindowKit.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <sysexits.h>
#include <vector>

namespace {

using namespace platform;

const HandledEvents kProbeEvents{"winProbe", "Closing"};

class winProbe : public ProgramWindow {
public:
    winProbe();
    PushButton &pbGo() const { return find<PushButton>(QStringLiteral("pbGo")); }
    void pbGo_Pressed(PushButton &) { throw rt::OutOfBoundsException("slot 200", 7); }

protected:
    void Event_Closing() override { throw rt::NilObjectException("gone"); }
};

const ControlRow kProbeControls[] = {
    {.name = "pbGo", .make = makeControl<PushButton>, .place = {10, 10, 80, 20}, .text = u"Go"},
};
const HandlerRow<winProbe> kProbeHandlers[] = {
    handle<&PushButton::Pressed, &winProbe::pbGo_Pressed>("pbGo", "Pressed"),
};

winProbe::winProbe() : ProgramWindow(kProbeEvents)
{
    for (const ControlRow &row : kProbeControls)
        buildControl(*this, row);
    attachHandlers(*this, kProbeHandlers);
    open();
}

struct Reported {
    std::string entry;
    std::string what;
    bool operator==(const Reported &) const = default;
};
std::vector<Reported> g_reported;

void recordFailure(std::exception_ptr failure, const char *entry) noexcept
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        g_reported.push_back({entry, e.what()});
    }
}

void PrintTo(const Reported &r, std::ostream *os)
{
    *os << r.entry << ": " << r.what;
}

TEST(WindowKitFailures, GoToTheReportTheShellSetNamedByTheirEntry)
{
    g_reported.clear();
    ProgramWindow::setFailureReport(recordFailure);
    {
        winProbe window;
        window.pbGo().Pressed.raise(window.pbGo());
        EXPECT_TRUE(window.close()) << "a failed Closing does not keep the window open";
        EXPECT_TRUE(window.isClosed());
    }
    ProgramWindow::setFailureReport(nullptr);
    EXPECT_EQ(g_reported, (std::vector<Reported>{{"winProbe.pbGo_Pressed", "slot 200"}, {"winProbe.Closing", "gone"}}));
}

// Last in this file: the failing exit leaves the thread's event loops
// unable to run again in this process (ctest runs each test on its own).
TEST(WindowKitFailures, WithoutAReportGoToStandardErrorAndEndTheEventLoopFailing)
{
    ProgramWindow::setFailureReport(nullptr);
    winProbe window;
    QTimer::singleShot(0, &window, [&window] { window.pbGo().Pressed.raise(window.pbGo()); });
    testing::internal::CaptureStderr();
    QEventLoop loop;
    QTimer::singleShot(30000, &loop, [&loop] { loop.exit(-1); }); // only when the failure ended nothing
    const int code = loop.exec();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, EX_SOFTWARE);
    EXPECT_EQ(printed, "spinacz: unhandled failure at winProbe.pbGo_Pressed: slot 200\n");
}

} // namespace
