// A 30 MB selection of short lines in the main text area read by other
// programs at once, on a real X display (run it under xvfb-run; without
// a display each case ends with an error): the whole text selected and
// offered as the primary selection (as the editor offers a selection), or
// copied by Ctrl+C, then read by one and by five programs, each on a
// connection of its own, as the selection tools of Linux desktops read it
// (UTF8_STRING). For each: the UI thread's CPU time from the copy or the
// offer until the last reader has the whole text (target: five readers at
// most what one costs plus 0.05 s each), the longest the event loop went
// without turning, the wall time, and the UI thread's CPU time of the
// Ctrl+C or the offer alone (copy_ui_cpu_s: nothing made, so next to
// nothing).
#include "bench/text_area/bench_texts.h"
#include "text_area/MainTextArea.h"
#include "text_area/UndoBudget.h"
#include "platform/X11SelectionReader.h"
#include "platform/ThreadHandOver.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace textarea;

namespace {

using benchtexts::shortLines;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The area, offering its selection as the editor does as it is made.
class OfferingArea : public MainTextArea {
public:
    void offerSelection()
    {
        QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
    }
};

enum Way { Offered, Copied };

void BM_LargeSelectionReadByPrograms(benchmark::State &state)
{
    const Way way = Way(state.range(0));
    const int readers = int(state.range(1));
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display: run under xvfb-run");
        return;
    }
    static const QString text = shortLines(30 << 20);
    static const QByteArray expected = text.toUtf8();
    OfferingArea area;
    area.resize(602, 390);
    area.show();
    textarea::replaceWithinUndoBudget(area, text);
    while (area.isBuilding())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (area.text() != text)
        state.SkipWithError("the text is not in");
    for (auto _ : state) {
        area.selectAll();
        platform::workPool()->waitForDone();
        QApplication::processEvents();
        double longestStall = 0;
        QElapsedTimer wall, stall;
        const double cpu = threadCpuSeconds();
        wall.start();
        stall.start();
        if (way == Offered) {
            area.offerSelection();
        } else {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
            QApplication::sendEvent(&area, &key);
        }
        state.counters["copy_ui_cpu_s"] = threadCpuSeconds() - cpu;
        const char *selection = way == Offered ? "PRIMARY" : "CLIPBOARD";
        const QByteArray display = qgetenv("DISPLAY");
        std::atomic<int> done = 0, whole = 0;
        std::vector<std::thread> reading;
        for (int i = 0; i < readers; ++i)
            reading.emplace_back([&] {
                const std::optional<x11::SelectionContent> read = x11::readSelection(selection,
                                                                                     x11::ReadDeadlines{60000},
                                                                                     1LL << 30, display);
                if (read && read->end == x11::ReadEnd::Read && read->bytes == expected)
                    ++whole;
                ++done;
            });
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, double(stall.nsecsElapsed()) / 1e9);
            stall.restart();
            if (done.load() == readers)
                loop.quit();
        });
        tick.start(20);
        loop.exec();
        state.counters["ui_cpu_s"] = threadCpuSeconds() - cpu;
        state.counters["longest_stall_s"] = longestStall;
        state.counters["wall_s"] = double(wall.nsecsElapsed()) / 1e9;
        for (std::thread &reader : reading)
            reader.join();
        if (whole.load() != readers)
            state.SkipWithError("a reader did not get the whole text");
        QGuiApplication::clipboard()->clear(way == Offered ? QClipboard::Selection : QClipboard::Clipboard);
    }
}
BENCHMARK(BM_LargeSelectionReadByPrograms)
    ->ArgNames({"copied", "readers"})
    ->Args({Offered, 1})
    ->Args({Offered, 5})
    ->Args({Copied, 1})
    ->Args({Copied, 5})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // On the X display when there is one: the selection is read by other
    // connections to it.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
