// A selection made with the mouse held below the area, over 30 MB of short
// lines: the button pressed in the first screenful, the pointer moved well
// below the area and kept there, so that the editor's autoscroll timer
// scrolls a line and extends the selection to it at every tick, as fast as
// the UI thread lets it; the main text area beside the toolkit's plain
// editor, on the offscreen platform. Measured over 2,000 steps (lines):
// - ui_ms_per_step: the UI thread's CPU time per step (target for the area:
//   at most 1.5 times the plain editor's);
// - painted_kpx_per_step: the area of the viewport painted per step, in
//   thousands of pixels;
// - longest_stall_ms: the longest the event loop went without turning
//   once the scrolling has begun.
#include "bench/text_area/bench_texts.h"
#include "text_area/MainTextArea.h"
#include "text_area/UndoBudget.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace textarea;

namespace {

constexpr int kSteps = 2000;

const QString &thirtyMegabytes()
{
    static const QString text = benchtexts::shortLines(30 << 20);
    return text;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The pixels the viewport is asked to paint.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget *viewport) { viewport->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        return false;
    }
    qint64 pixels = 0;
};

void send(QWidget *viewport, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Presses in the first screenful of editor (its text shown, at the top),
// holds the button below the area until the view has scrolled kSteps
// lines, and releases it.
void autoscroll(benchmark::State &state, QPlainTextEdit &editor)
{
    QWidget *viewport = editor.viewport();
    QScrollBar *bar = editor.verticalScrollBar();
    const QPoint pressed(100, viewport->height() / 2);
    // Far enough below that the timer runs without a pause between ticks.
    const QPoint below(100, viewport->height() + 200);
    send(viewport, QEvent::MouseButtonPress, pressed, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    const int anchor = editor.textCursor().anchor();
    const int from = bar->value();
    PaintedArea painted(viewport);
    QElapsedTimer stall;
    qint64 longestStall = 0;
    const double cpu = threadCpuSeconds();
    QCursor::setPos(viewport->mapToGlobal(below));
    send(viewport, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    stall.start();
    while (bar->value() < from + kSteps) {
        // From the first tick on: the timer waits before it.
        const bool scrolling = bar->value() > from;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (scrolling)
            longestStall = std::max(longestStall, stall.nsecsElapsed());
        stall.restart();
    }
    const double spent = threadCpuSeconds() - cpu;
    send(viewport, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    const int steps = bar->value() - from;
    state.counters["ui_ms_per_step"] = spent * 1000 / steps;
    state.counters["painted_kpx_per_step"] = double(painted.pixels) / 1000 / steps;
    state.counters["longest_stall_ms"] = double(longestStall) / 1e6;
    const QTextCursor selection = editor.textCursor();
    if (selection.anchor() != anchor || selection.position() < editor.document()->findBlockByNumber(kSteps).position())
        state.SkipWithError("the selection did not follow the scrolled view");
}

void BM_AutoscrollInTheArea(benchmark::State &state)
{
    for (auto _ : state) {
        MainTextArea area;
        area.resize(602, 390);
        area.show();
        bool shown = false;
        QObject::connect(&area, &MainTextArea::textBuilt, [&] { shown = true; });
        textarea::replaceWithinUndoBudget(area, thirtyMegabytes());
        while (!shown)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        area.moveCursor(QTextCursor::Start);
        QApplication::processEvents();
        autoscroll(state, area);
    }
}
BENCHMARK(BM_AutoscrollInTheArea)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AutoscrollInThePlainEditor(benchmark::State &state)
{
    for (auto _ : state) {
        QPlainTextEdit editor;
        editor.resize(602, 390);
        editor.show();
        editor.setPlainText(thirtyMegabytes());
        editor.moveCursor(QTextCursor::Start);
        QApplication::processEvents();
        autoscroll(state, editor);
    }
}
BENCHMARK(BM_AutoscrollInThePlainEditor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
