// A 30 MB result of short lines (about 740,000 of them, as a converted
// list or a log) put into the main text area on the offscreen platform, as
// the text service hands it over, beside the toolkit's own plain editor
// taking the same text (QPlainTextEdit::setPlainText). Measured for each:
// - ui_cpu_s: the CPU time the UI thread spends until the text is shown
//   (target for the area: at most 0.5 s);
// - longest_stall_s: the longest the event loop went without turning,
//   what a window manager's ping waits at most (target: under 1 s);
// - wall_s: until the text is shown;
// - rss_MB: the process's resident set once shown, and after_MB after the
//   text was replaced by four small ones and the memory trimmed (target:
//   at most 300 MB for the program as a whole, which this is part of).
// Then Undo back to the text before (ui_cpu_s, longest_stall_s).
#include "main_window/MainTextArea.h"
#include "main_window/UndoBudget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <random>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QString shortLines(qsizetype bytes)
{
    static const char *const words[] = {"tekst",  "składu", "spacja", "twarda", "łączy", "wyrazy", "zdania",
                                        "strona", "wiersz", "koniec", "żółty",  "gęś",   "trawy",  "autor"};
    std::mt19937 random(20261215);
    QString text;
    text.reserve(bytes);
    qsizetype utf8 = 0;
    while (utf8 < bytes) {
        QString line;
        const int count = 2 + int(random() % 6);
        for (int i = 0; i < count; ++i) {
            if (i)
                line += random() % 4 == 0 ? QStringLiteral("\u00A0") : QStringLiteral(" ");
            line += QString::fromUtf8(words[random() % std::size(words)]);
        }
        line += u'\n';
        utf8 += line.toUtf8().size();
        text += line;
    }
    return text;
}

const QString &thirtyMegabytes()
{
    static const QString text = shortLines(30 << 20);
    return text;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

void trim()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

struct Turns {
    double cpu = 0;
    double longestStall = 0;
    double wall = 0;
};

// Runs the event loop until done() holds, measuring the UI thread: a timer
// every 50 ms tells how long the loop went without turning.
template <typename Start, typename Done>
Turns measure(Start start, Done done)
{
    Turns turns;
    QElapsedTimer wall, stall;
    const double cpu = threadCpuSeconds();
    wall.start();
    stall.start();
    start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        turns.longestStall = std::max(turns.longestStall, double(stall.nsecsElapsed()) / 1e9);
        stall.restart();
        if (done())
            loop.quit();
    });
    tick.start(50);
    loop.exec();
    turns.cpu = threadCpuSeconds() - cpu;
    turns.wall = double(wall.nsecsElapsed()) / 1e9;
    return turns;
}

void report(benchmark::State &state, const Turns &turns, const char *prefix = "")
{
    state.counters[std::string(prefix) + "ui_cpu_s"] = turns.cpu;
    state.counters[std::string(prefix) + "longest_stall_s"] = turns.longestStall;
    state.counters[std::string(prefix) + "wall_s"] = turns.wall;
}

void BM_LargeResultInTheArea(benchmark::State &state)
{
    const QString &text = thirtyMegabytes();
    for (auto _ : state) {
        MainTextArea area;
        area.resize(602, 390);
        area.show();
        area.setText(QStringLiteral("tekst przed"));
        QApplication::processEvents();
        trim();
        const double before = residentMegabytes();
        bool shown = false;
        QObject::connect(&area, &MainTextArea::textBuilt, [&] { shown = true; });
        const Turns put = measure([&] { textarea::replaceWithinUndoBudget(area, text); }, [&] { return shown; });
        area.viewport()->repaint();
        report(state, put);
        state.counters["rss_MB"] = residentMegabytes() - before;
        if (area.text() != text)
            state.SkipWithError("the text shown is not the result");
        const Turns undo = measure([&] { area.undo(); }, [&] { return area.document()->characterCount() < 100; });
        report(state, undo, "undo_");
        if (area.text() != QStringLiteral("tekst przed"))
            state.SkipWithError("Undo did not bring the text before back");
        area.redo();
        QApplication::processEvents();
        for (int i = 0; i < 4; ++i)
            measure([&] { textarea::replaceWithinUndoBudget(area, QStringLiteral("mały wynik %1").arg(i)); },
                    [&] { return !area.isBuilding(); });
        // As the area would: trimmed after its documents are gone.
        measure([] {}, [] { return true; });
        trim();
        state.counters["after_MB"] = residentMegabytes() - before;
    }
}
BENCHMARK(BM_LargeResultInTheArea)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LargeResultInThePlainEditor(benchmark::State &state)
{
    const QString &text = thirtyMegabytes();
    for (auto _ : state) {
        QPlainTextEdit editor;
        editor.resize(602, 390);
        editor.show();
        editor.setPlainText(QStringLiteral("tekst przed"));
        QApplication::processEvents();
        trim();
        const double before = residentMegabytes();
        bool shown = false;
        const Turns put = measure(
            [&] {
                editor.setPlainText(text);
                shown = true;
            },
            [&] { return shown; });
        editor.viewport()->repaint();
        report(state, put);
        state.counters["rss_MB"] = residentMegabytes() - before;
        editor.setPlainText(QString());
        trim();
        state.counters["after_MB"] = residentMegabytes() - before;
    }
}
BENCHMARK(BM_LargeResultInThePlainEditor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
