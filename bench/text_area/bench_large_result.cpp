// A 30 MB result of short lines (about 740,000 of them, as a converted
// list or a log) put into the main text area on the offscreen platform, as
// the text service hands it over, beside the toolkit's own plain editor
// taking the same text (QPlainTextEdit::setPlainText). Measured for each:
// - ui_cpu_s: the CPU time the UI thread spends until the text is shown
//   (target for the area: at most 0.5 s);
// - longest_stall_s: the longest the event loop went without turning,
//   what a window manager's ping waits at most (target: under 1 s);
// - wall_s: until the text is shown, and all_cpu_s: the CPU time of every
//   thread meanwhile, the worker's included (what load changes least);
// - rss_MB: the process's resident set once shown, and after_MB after the
//   text was replaced by four small ones and the memory trimmed (target:
//   at most 300 MB for the program as a whole, which this is part of).
// Then Undo back to the text before (ui_cpu_s, longest_stall_s).
//
// And each action of the window on 30 MB of such lines, in the area and in
// the plain editor: a paste of it into a short text, a run (the text read
// out, converted away from the UI thread, the result put in), the removal
// of the hard spaces, Undo, Redo and Select All with the selection offered
// to other programs. For each its UI-thread CPU time (target for the area:
// at most 0.5 s) and longest stall (target: under 1 s); the resident set
// with the run's result shown and its Undo step back (held_MB; target: at
// most 1.5 times the plain editor's) and at its peak over all of it.
//
// And the same on 30 MB of long lines, held in chunks (see
// BM_LongLinesInTheArea).
#include "bench/text_area/bench_texts.h"
#include "text_area/MainTextArea.h"
#include "text_area/TextAreaChunks.h"
#include "text_area/UndoBudget.h"
#include "platform/ThreadHandOver.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>

using namespace textarea;
#endif

namespace {

using benchtexts::shortLines;

const QString &thirtyMegabytes()
{
    static const QString text = shortLines(30 << 20);
    return text;
}

const QString &hundredMegabytes()
{
    static const QString text = shortLines(100 << 20);
    return text;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double statusMegabytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::strlen(field))) / 1024;
    return 0;
}

double residentMegabytes()
{
    return statusMegabytes("VmRSS:");
}

double peakMegabytes()
{
    return statusMegabytes("VmHWM:");
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void trim()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

struct Turns {
    double cpu = 0;
    // Of every thread, the workers' included: what a loaded machine
    // changes least.
    double allCpu = 0;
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
    const double allCpu = processCpuSeconds();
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
    turns.allCpu = processCpuSeconds() - allCpu;
    turns.wall = double(wall.nsecsElapsed()) / 1e9;
    return turns;
}

void report(benchmark::State &state, const Turns &turns, const char *prefix = "")
{
    state.counters[std::string(prefix) + "ui_cpu_s"] = turns.cpu;
    state.counters[std::string(prefix) + "longest_stall_s"] = turns.longestStall;
    state.counters[std::string(prefix) + "wall_s"] = turns.wall;
    state.counters[std::string(prefix) + "all_cpu_s"] = turns.allCpu;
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

// The 30 MB pasted into the empty area, its lines ended by a line feed
// (crlf:0) or, as many programs' clipboards hold them, by a carriage return
// and a line feed (crlf:1), which the area's text ends with a line feed
// alone: the UI thread's CPU time (target: at most 0.5 s) and longest stall
// (target: under 1 s) until the text is shown.
void BM_PasteIntoTheEmptyArea(benchmark::State &state)
{
    const QString &text = thirtyMegabytes();
    const QString pasted = state.range(0) ? QString(text).replace(u'\n', QStringLiteral("\r\n")) : text;
    for (auto _ : state) {
        MainTextArea area;
        area.resize(602, 390);
        area.show();
        QApplication::processEvents();
        QGuiApplication::clipboard()->setText(pasted);
        bool shown = false;
        QObject::connect(&area, &MainTextArea::textBuilt, [&] { shown = true; });
        report(state, measure([&] { area.paste(); }, [&] { return shown; }));
        if (area.text() != text)
            state.SkipWithError("the paste is not in, with line feeds");
    }
}
BENCHMARK(BM_PasteIntoTheEmptyArea)
    ->ArgName("crlf")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// What the window's run and removal do to a text away from the UI thread:
// here hard spaces after the short words, and taken out again.
QString converted(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral(" w "), QStringLiteral(" w\u00A0"));
    result.replace(QStringLiteral("gęś "), QStringLiteral("gęś\u00A0"));
    return result;
}

QString withoutHardSpaces(const QString &text)
{
    QString result = text;
    result.replace(QChar(0x00A0), u' ');
    return result;
}

// The text read out on the UI thread, changed on a worker, and the result
// put in on the UI thread, as the window's run and removal go.
template <typename Put>
void changeAway(const QString &before, QString (*change)(const QString &), Put put, bool &done)
{
    platform::workPool()->start([before, change, put, &done] {
        QString changed = change(before);
        QMetaObject::invokeMethod(
            qApp,
            [changed = std::move(changed), put, &done] {
                put(changed);
                done = true;
            },
            Qt::QueuedConnection);
    });
}

// Select All as the editor's key does it, with the selection offered to
// other programs (which the offscreen platform has no place for).
template <typename Editor>
class Selecting : public Editor {
public:
    void selectAllOffered()
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
        QApplication::sendEvent(this, &key);
        offerSelection();
    }
    // The selection offered, as on X11 each selection made by the keys or
    // the mouse is.
    void offerSelection() { delete this->createMimeDataFromSelection(); }
};
using SelectingArea = Selecting<MainTextArea>;
using SelectingEditor = Selecting<QPlainTextEdit>;

// The counters of one action.
void reportAction(benchmark::State &state, const char *action, const Turns &turns)
{
    state.counters[std::string(action) + "_ui_cpu_s"] = turns.cpu;
    state.counters[std::string(action) + "_stall_s"] = turns.longestStall;
}

void BM_LargeActionsInTheArea(benchmark::State &state)
{
    const QString &text = thirtyMegabytes();
    const QString start = QStringLiteral("tekst przed\n");
    const QString pasted = start + text;
    const QString result = converted(pasted);
    for (auto _ : state) {
        SelectingArea area;
        area.resize(602, 390);
        area.show();
        area.setText(start);
        QTextCursor end = area.textCursor();
        end.movePosition(QTextCursor::End);
        area.setTextCursor(end);
        QApplication::processEvents();
        trim();
        const double before = residentMegabytes();
        resetPeak();
        QGuiApplication::clipboard()->setText(text);
        bool built = false;
        QObject::connect(&area, &MainTextArea::textBuilt, [&] { built = true; });
        const auto awaitBuilt = [&] { return std::exchange(built, false); };
        reportAction(state, "paste", measure([&] { area.paste(); }, awaitBuilt));
        if (area.text() != pasted)
            state.SkipWithError("the paste is not in");
        bool done = false;
        const auto put = [&](const QString &changed) { textarea::replaceWithinUndoBudget(area, changed); };
        reportAction(state, "run",
                     measure([&] { changeAway(area.text(), converted, put, done); },
                             [&] { return done && !area.isBuilding(); }));
        // Once what was let go is deleted.
        platform::workPool()->waitForDone();
        QApplication::processEvents();
        trim();
        state.counters["held_MB"] = residentMegabytes() - before;
        if (area.text() != result)
            state.SkipWithError("the run's result is not in");
        done = false;
        reportAction(state, "remove",
                     measure([&] { changeAway(area.text(), withoutHardSpaces, put, done); },
                             [&] { return done && !area.isBuilding(); }));
        const QTextDocument *removed = area.document();
        reportAction(state, "undo",
                     measure([&] { area.undo(); }, [&] { return area.document() != removed && !area.isBuilding(); }));
        if (area.text() != result)
            state.SkipWithError("Undo did not bring the run's result back");
        const QTextDocument *undone = area.document();
        reportAction(state, "redo",
                     measure([&] { area.redo(); }, [&] { return area.document() != undone && !area.isBuilding(); }));
        if (area.text() != withoutHardSpaces(result))
            state.SkipWithError("Redo did not bring the removal back");
        reportAction(state, "select_all", measure([&] { area.selectAllOffered(); }, [] { return true; }));
        state.counters["peak_MB"] = peakMegabytes() - before;
    }
}
BENCHMARK(BM_LargeActionsInTheArea)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LargeActionsInThePlainEditor(benchmark::State &state)
{
    const QString &text = thirtyMegabytes();
    const QString start = QStringLiteral("tekst przed\n");
    const QString result = converted(start + text);
    for (auto _ : state) {
        SelectingEditor editor;
        editor.resize(602, 390);
        editor.show();
        editor.setPlainText(start);
        editor.moveCursor(QTextCursor::End);
        QApplication::processEvents();
        trim();
        const double before = residentMegabytes();
        resetPeak();
        QGuiApplication::clipboard()->setText(text);
        reportAction(state, "paste", measure([&] { editor.paste(); }, [] { return true; }));
        // The whole text put in place of the whole, in one step of Undo.
        const auto put = [&](const QString &changed) {
            QTextCursor all(editor.document());
            all.select(QTextCursor::Document);
            all.insertText(changed);
        };
        bool done = false;
        reportAction(state, "run",
                     measure([&] { changeAway(editor.toPlainText(), converted, put, done); }, [&] { return done; }));
        QApplication::processEvents();
        trim();
        state.counters["held_MB"] = residentMegabytes() - before;
        done = false;
        reportAction(state, "remove",
                     measure([&] { changeAway(editor.toPlainText(), withoutHardSpaces, put, done); },
                             [&] { return done; }));
        reportAction(state, "undo", measure([&] { editor.undo(); }, [] { return true; }));
        reportAction(state, "redo", measure([&] { editor.redo(); }, [] { return true; }));
        reportAction(state, "select_all", measure([&] { editor.selectAllOffered(); }, [] { return true; }));
        state.counters["peak_MB"] = peakMegabytes() - before;
        if (editor.toPlainText() != withoutHardSpaces(result))
            state.SkipWithError("the plain editor's text is not the removal's");
    }
}
BENCHMARK(BM_LargeActionsInThePlainEditor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

// A paste of 5,000 short lines (about 185 KB) at the end of 30 MB of them,
// as a chapter pasted into a book, then its Undo and Redo; and Ctrl+A
// Delete on the 30 MB, then its Undo. For each, in the area and in the
// plain editor: the UI thread's CPU time (target for the area: at most
// 0.5 s), the longest stall (target: under 1 s) and the wall time until
// the text is in (target for the paste, its Undo and its Redo: within
// 1.5 s and within 3 times the plain editor's).
QString fiveThousandLines()
{
    const QString &text = thirtyMegabytes();
    qsizetype end = 0;
    for (int line = 0; line < 5000; ++line)
        end = text.indexOf(u'\n', end) + 1;
    return text.left(end);
}

void reportWall(benchmark::State &state, const char *action, const Turns &turns)
{
    reportAction(state, action, turns);
    state.counters[std::string(action) + "_wall_s"] = turns.wall;
}

// A key pressed in the editor, as the keyboard gives it.
void pressKey(QWidget &editor, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString());
    QApplication::sendEvent(&editor, &press);
}

// A letter typed at the start of the editor's text: the text is changed
// since it was last read.
void typeAtStart(QPlainTextEdit &editor)
{
    editor.moveCursor(QTextCursor::Start);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&editor, &letter);
}

// A letter typed at the start of the editor's text, then its second half
// selected: the half kept is changed since the text was last read.
void typeAtStartAndSelectSecondHalf(QPlainTextEdit &editor)
{
    typeAtStart(editor);
    QTextCursor half(editor.document());
    half.setPosition(editor.document()->characterCount() / 2);
    half.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editor.setTextCursor(half);
}

// The editor's whole text, line ends as line feeds.
template <typename Editor>
QString wholeText(const Editor &editor)
{
    if constexpr (std::is_base_of_v<MainTextArea, Editor>)
        return editor.text();
    else
        return editor.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

template <typename Editor>
void chapterAndRemoval(benchmark::State &state, Editor &editor, const std::function<void()> &start,
                       const std::function<bool()> &idle)
{
    const QString &text = thirtyMegabytes();
    const QString chapter = fiveThousandLines();
    editor.resize(602, 390);
    editor.show();
    start();
    QApplication::processEvents();
    QGuiApplication::clipboard()->setText(chapter);
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) { pressKey(editor, k, modifiers); };
    const auto text_ = [&] { return wholeText(editor); };
    QString expected = text;
    for (const char *round : {"paste", "paste2"}) {
        editor.moveCursor(QTextCursor::End);
        reportWall(state, round, measure([&] { key(Qt::Key_V, Qt::ControlModifier); }, idle));
        expected += chapter;
    }
    if (text_() != expected)
        state.SkipWithError("the paste is not in");
    reportWall(state, "paste_undo", measure([&] { key(Qt::Key_Z, Qt::ControlModifier); }, idle));
    if (text_().size() != expected.size() - chapter.size())
        state.SkipWithError("Undo did not take the paste back");
    reportWall(state, "paste_redo", measure([&] { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, idle));
    // Its length alone: the text read now would spare Select All its read.
    if (editor.document()->characterCount() - 1 != expected.size())
        state.SkipWithError("Redo did not put the paste back");
    // Ctrl+A as the key does it where no program takes the selection (the
    // offscreen platform): offered to other programs, the selection of a
    // text changed since last read is read out first (select_all above).
    reportWall(state, "delete_all",
               measure(
                   [&] {
                       key(Qt::Key_A, Qt::ControlModifier);
                       key(Qt::Key_Delete, Qt::NoModifier);
                   },
                   idle));
    if (!text_().isEmpty())
        state.SkipWithError("Ctrl+A Delete left text");
    reportWall(state, "delete_all_undo", measure([&] { key(Qt::Key_Z, Qt::ControlModifier); }, idle));
    if (text_() != expected)
        state.SkipWithError("Undo did not bring the text back");
    // A letter typed at the start, then the second half of the text taken
    // out: the half kept, changed since last read, is read out for the new
    // text.
    typeAtStartAndSelectSecondHalf(editor);
    reportWall(state, "delete_half", measure([&] { key(Qt::Key_Delete, Qt::NoModifier); }, idle));
    if (text_().size() >= expected.size() / 2 + 2)
        state.SkipWithError("Delete left the second half");
}

void BM_ChapterInTheArea(benchmark::State &state)
{
    for (auto _ : state) {
        MainTextArea area;
        chapterAndRemoval(
            state, area,
            [&] {
                textarea::replaceWithinUndoBudget(area, thirtyMegabytes());
                measure([] {}, [&] { return !area.isBusy(); });
            },
            [&] { return !area.isBusy(); });
    }
}
BENCHMARK(BM_ChapterInTheArea)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ChapterInThePlainEditor(benchmark::State &state)
{
    for (auto _ : state) {
        QPlainTextEdit editor;
        chapterAndRemoval(
            state, editor, [&] { editor.setPlainText(thirtyMegabytes()); }, [] { return true; });
    }
}
BENCHMARK(BM_ChapterInThePlainEditor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 30 MB or 100 MB of short lines pasted by Ctrl+V into the empty area,
// Ctrl+A with the selection offered to other programs as on X11, and a
// letter typed over it (select all and type: the commonest way to replace
// a text); Ctrl+Z, which brings the text back, and Ctrl+Shift+Z, which
// takes it away again; then Ctrl+Z, Ctrl+A and Return typed over the
// selection. For each, in the area and in the plain editor: the UI
// thread's CPU time (target for the area: at most 0.25 s on 30 MB, 0.5 s
// on 100 MB), the longest stall and the wall time until it is done.
template <typename Editor>
void keysOverTheSelection(benchmark::State &state, Editor &editor, const std::function<bool()> &idle)
{
    const QString &text = state.range(0) == 100 ? hundredMegabytes() : thirtyMegabytes();
    editor.resize(602, 390);
    editor.show();
    QApplication::processEvents();
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) { pressKey(editor, k, modifiers); };
    const auto typed = [&](Qt::Key k, const QString &t) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, t);
        QApplication::sendEvent(&editor, &press);
    };
    QGuiApplication::clipboard()->setText(text);
    measure([&] { key(Qt::Key_V, Qt::ControlModifier); }, idle);
    QGuiApplication::clipboard()->clear();
    if (wholeText(editor) != text)
        state.SkipWithError("the paste is not in");
    editor.selectAllOffered();
    reportWall(state, "letter", measure([&] { typed(Qt::Key_Q, QStringLiteral("Q")); }, idle));
    if (wholeText(editor) != QStringLiteral("Q"))
        state.SkipWithError("the letter did not take the text's place");
    reportWall(state, "letter_undo", measure([&] { key(Qt::Key_Z, Qt::ControlModifier); }, idle));
    if (editor.document()->characterCount() - 1 != text.size())
        state.SkipWithError("Undo did not bring the text back");
    reportWall(state, "letter_redo", measure([&] { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, idle));
    if (wholeText(editor) != QStringLiteral("Q"))
        state.SkipWithError("Redo did not bring the letter back");
    measure([&] { key(Qt::Key_Z, Qt::ControlModifier); }, idle);
    editor.selectAllOffered();
    reportWall(state, "return", measure([&] { typed(Qt::Key_Return, QStringLiteral("\r")); }, idle));
    if (wholeText(editor) != QStringLiteral("\n"))
        state.SkipWithError("Return did not take the text's place");
}

void BM_KeysOverTheSelectionInTheArea(benchmark::State &state)
{
    for (auto _ : state) {
        SelectingArea area;
        keysOverTheSelection(state, area, [&] { return !area.isBusy(); });
    }
}
BENCHMARK(BM_KeysOverTheSelectionInTheArea)
    ->ArgName("MB")
    ->Arg(30)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_KeysOverTheSelectionInThePlainEditor(benchmark::State &state)
{
    for (auto _ : state) {
        SelectingEditor editor;
        keysOverTheSelection(state, editor, [] { return true; });
    }
}
BENCHMARK(BM_KeysOverTheSelectionInThePlainEditor)
    ->ArgName("MB")
    ->Arg(30)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// 30 MB of short lines pasted by Ctrl+V into the empty area; 5,000 of them
// pasted at its end; Ctrl+A, the selection offered to other programs as on
// X11, and Delete; then the 30 MB pasted again into the text so emptied,
// which should cost what the first paste did. For the two pastes: the UI
// thread's CPU time, the longest stall, the wall time until the window is
// idle, and the CPU time of every thread meanwhile (as for each step
// before). Then Undo, back to the emptied text: the text before Ctrl+A
// Delete is no longer kept, as the second paste's step alone is over the
// history's budget.
void BM_PasteIntoTheEmptiedText(benchmark::State &state)
{
    const QString &text = thirtyMegabytes();
    const QString chapter = fiveThousandLines();
    for (auto _ : state) {
        SelectingArea area;
        area.resize(602, 390);
        area.show();
        QApplication::processEvents();
        const auto idle = [&] { return !area.isBusy(); };
        // What the step before let go is gone before the next starts.
        const auto settle = [] {
            platform::workPool()->waitForDone();
            QApplication::processEvents();
        };
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) { pressKey(area, k, modifiers); };
        QGuiApplication::clipboard()->setText(text);
        report(state, measure([&] { key(Qt::Key_V, Qt::ControlModifier); }, idle), "empty_paste_");
        settle();
        if (area.text() != text)
            state.SkipWithError("the paste is not in");
        QGuiApplication::clipboard()->setText(chapter);
        area.moveCursor(QTextCursor::End);
        report(state, measure([&] { key(Qt::Key_V, Qt::ControlModifier); }, idle), "chapter_");
        settle();
        if (area.document()->characterCount() - 1 != text.size() + chapter.size())
            state.SkipWithError("the 5,000 lines are not in at the end");
        report(state,
               measure(
                   [&] {
                       area.selectAllOffered();
                       key(Qt::Key_Delete, Qt::NoModifier);
                   },
                   idle),
               "delete_all_");
        settle();
        if (!area.text().isEmpty())
            state.SkipWithError("Ctrl+A Delete left text");
        QGuiApplication::clipboard()->setText(text);
        report(state, measure([&] { key(Qt::Key_V, Qt::ControlModifier); }, idle), "emptied_paste_");
        settle();
        if (area.text() != text)
            state.SkipWithError("the second paste is not in");
        QGuiApplication::clipboard()->clear();
        measure([&] { key(Qt::Key_Z, Qt::ControlModifier); }, idle);
        if (!area.text().isEmpty())
            state.SkipWithError("Undo did not bring the emptied text back");
    }
}
BENCHMARK(BM_PasteIntoTheEmptiedText)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 100 MB of short lines (about 2.5 million) pasted into the empty area by
// Ctrl+V; a letter typed at the start, then the second half of the text
// selected (offered to other programs as on X11) and taken out by Delete,
// and that taken back by Ctrl+Z; then another letter typed at the start,
// and Ctrl+A, the selection offered, and Delete. For each, in the area and
// in the plain editor: the UI thread's CPU time (target for the area: at
// most 0.5 s), the longest stall (target: at most 0.5 s) and the wall time
// until it is done.
template <typename Editor>
void hundredMegabyteEdits(benchmark::State &state, Editor &editor, const std::function<bool()> &idle)
{
    const QString &text = hundredMegabytes();
    editor.resize(602, 390);
    editor.show();
    QApplication::processEvents();
    QGuiApplication::clipboard()->setText(text);
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) { pressKey(editor, k, modifiers); };
    reportWall(state, "paste", measure([&] { key(Qt::Key_V, Qt::ControlModifier); }, idle));
    QGuiApplication::clipboard()->clear();
    if (wholeText(editor) != text)
        state.SkipWithError("the paste is not in");
    typeAtStartAndSelectSecondHalf(editor);
    reportWall(state, "offer_half", measure([&] { editor.offerSelection(); }, idle));
    reportWall(state, "delete_half", measure([&] { key(Qt::Key_Delete, Qt::NoModifier); }, idle));
    if (editor.document()->characterCount() - 1 >= text.size() / 2 + 2)
        state.SkipWithError("Delete left the second half");
    reportWall(state, "delete_half_undo", measure([&] { key(Qt::Key_Z, Qt::ControlModifier); }, idle));
    if (editor.document()->characterCount() - 1 != text.size() + 1)
        state.SkipWithError("Undo did not bring the second half back");
    typeAtStart(editor);
    reportWall(state, "delete_all",
               measure(
                   [&] {
                       editor.selectAllOffered();
                       key(Qt::Key_Delete, Qt::NoModifier);
                   },
                   idle));
    if (!wholeText(editor).isEmpty())
        state.SkipWithError("Ctrl+A Delete left text");
}

void BM_HundredMegabytesInTheArea(benchmark::State &state)
{
    for (auto _ : state) {
        SelectingArea area;
        hundredMegabyteEdits(state, area, [&] { return !area.isBusy(); });
    }
}
BENCHMARK(BM_HundredMegabytesInTheArea)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_HundredMegabytesInThePlainEditor(benchmark::State &state)
{
    for (auto _ : state) {
        SelectingEditor editor;
        hundredMegabyteEdits(state, editor, [] { return true; });
    }
}
BENCHMARK(BM_HundredMegabytesInThePlainEditor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Seven large edits in a row on 30 MB of short lines, then seven Ctrl+Z
// and seven Ctrl+Shift+Z, as a user takes back and brings again a session
// of large edits: the second half cut, pasted back, another program's
// 30 MB pasted over the second half, the second half typed over, Ctrl+A and
// a letter, the 30 MB pasted after it, Ctrl+A Delete. Each Undo and Redo
// brings the text before or after its edit. For each, in the area and in
// the plain editor: the UI thread's CPU time and the longest stall (target
// for the area's Undo and Redo: at most 0.25 s and under 0.5 s), the most
// of either over the Undos and Redos; the resident set after the Redos
// (after_MB) and at the peak over the whole session (peak_MB), each at
// most the plain editor's.
template <typename Editor>
void sevenLargeEdits(benchmark::State &state, Selecting<Editor> &editor, const std::function<bool()> &idle)
{
    const QString &text = thirtyMegabytes();
    editor.resize(602, 390);
    editor.show();
    QApplication::processEvents();
    trim();
    resetPeak();
    const double before = residentMegabytes();
    QGuiApplication::clipboard()->setText(text);
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) { pressKey(editor, k, modifiers); };
    measure([&] { key(Qt::Key_V, Qt::ControlModifier); }, idle);
    const auto secondHalf = [&] {
        QTextCursor half(editor.document());
        half.setPosition(editor.document()->characterCount() / 2);
        half.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        editor.setTextCursor(half);
        editor.offerSelection();
    };
    const auto type = [&](const QString &letter) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, letter);
        QApplication::sendEvent(&editor, &press);
    };
    const auto pasteOther = [&] {
        QGuiApplication::clipboard()->setText(text);
        key(Qt::Key_V, Qt::ControlModifier);
    };
    const std::function<void()> edits[] = {
        [&] {
            secondHalf();
            key(Qt::Key_X, Qt::ControlModifier);
        },
        [&] { key(Qt::Key_V, Qt::ControlModifier); },
        [&] {
            secondHalf();
            pasteOther();
        },
        [&] {
            secondHalf();
            type(QStringLiteral("x"));
        },
        [&] {
            editor.selectAllOffered();
            type(QStringLiteral("y"));
        },
        pasteOther,
        [&] {
            editor.selectAllOffered();
            key(Qt::Key_Delete, Qt::NoModifier);
        },
    };
    // The length of the text before each edit and after the last.
    std::vector<int> lengths{editor.document()->characterCount()};
    double editCpu = 0;
    for (const auto &edit : edits) {
        editCpu = std::max(editCpu, measure(edit, idle).cpu);
        lengths.push_back(editor.document()->characterCount());
    }
    QGuiApplication::clipboard()->clear();
    state.counters["edit_ui_cpu_s"] = editCpu;
    Turns most;
    bool same = true;
    for (const bool redo : {false, true}) {
        for (std::size_t step = 1; step < lengths.size(); ++step) {
            const Turns turns = measure(
                [&] { key(Qt::Key_Z, redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier); }, idle);
            most.cpu = std::max(most.cpu, turns.cpu);
            most.longestStall = std::max(most.longestStall, turns.longestStall);
            same = same && editor.document()->characterCount() == lengths[redo ? step : lengths.size() - 1 - step];
        }
    }
    if (!same)
        state.SkipWithError("an Undo or Redo did not bring the text of its step");
    reportAction(state, "undo_redo", most);
    state.counters["after_MB"] = residentMegabytes() - before;
    state.counters["peak_MB"] = peakMegabytes() - before;
}

void BM_SevenLargeEditsInTheArea(benchmark::State &state)
{
    for (auto _ : state) {
        SelectingArea area;
        sevenLargeEdits(state, area, [&] { return !area.isBusy(); });
    }
}
BENCHMARK(BM_SevenLargeEditsInTheArea)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SevenLargeEditsInThePlainEditor(benchmark::State &state)
{
    for (auto _ : state) {
        SelectingEditor editor;
        sevenLargeEdits(state, editor, [] { return true; });
    }
}
BENCHMARK(BM_SevenLargeEditsInThePlainEditor)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 30 MB in lines of the given size (the last one shorter), of the same
// words as the short lines, hard spaces among them.
QString longLines(qsizetype lineBytes)
{
    const QString &words = thirtyMegabytes();
    QString text;
    text.reserve(words.size() + 64);
    qsizetype utf8 = 0, line = 0;
    for (qsizetype at = 0; at < words.size();) {
        qsizetype end = words.indexOf(u'\n', at);
        end = end < 0 ? words.size() : end + 1;
        const QStringView piece = QStringView(words).mid(at, end - at - 1);
        text += piece;
        const qsizetype bytes = piece.toUtf8().size() + 1;
        utf8 += bytes;
        line += bytes;
        at = end;
        if (at >= words.size())
            break;
        if (line >= lineBytes) {
            text += u'\n';
            line = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

// The 30 MB of short lines with one line of 1 MB in their middle.
QString shortLinesAndALongOne()
{
    const QString &lines = thirtyMegabytes();
    const qsizetype middle = lines.indexOf(u'\n', lines.size() / 2) + 1;
    const QString long1 = longLines(1 << 20);
    QString text = lines.left(middle);
    text += QStringView(long1).left(long1.indexOf(u'\n') + 1);
    text += QStringView(lines).mid(middle);
    return text;
}

// The area's text as the document holds it, read with nothing kept: the
// checks leave the area's own knowledge of its text as the steps left it.
QString shownText(const MainTextArea &area)
{
    return textarea::readDocument(*area.document()).text();
}

// A letter typed at the middle of the area's text; gives the text it makes.
QString typeAtMiddle(MainTextArea &area, const QString &text)
{
    QTextCursor middle(area.document());
    middle.setPosition(area.document()->characterCount() / 2);
    area.setTextCursor(middle);
    const qsizetype at = textarea::textPosition(area.document(), middle.position());
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("Q"));
    QApplication::sendEvent(&area, &letter);
    return text.left(at) + u'Q' + text.mid(at);
}

// 30 MB in lines of 1 MB, of 10 MB, or one line of 30 MB (line_MB), as the
// area holds a long line: in chunks joined by soft breaks; and, line_MB:0,
// 30 MB of short lines with one line of 1 MB among them, where a look at
// every paragraph for soft breaks costs the most. Pasted by
// Ctrl+V into a short text; a letter typed in the middle, then the run
// (the text made as the window's run makes it, converted away, the result
// put in) and the removal of the hard spaces; another letter typed in the
// middle, then Ctrl+Shift+End, the selection offered to other programs as
// on X11, and Delete; its Undo and Redo. For each, the UI thread's CPU
// time (target: at most 0.25 s, as on short lines) and longest stall.
void BM_LongLinesInTheArea(benchmark::State &state)
{
    const QString text = state.range(0) ? longLines(state.range(0) << 20) : shortLinesAndALongOne();
    const QString start = QStringLiteral("tekst przed\n");
    for (auto _ : state) {
        SelectingArea area;
        area.resize(602, 390);
        area.show();
        area.setText(start);
        area.moveCursor(QTextCursor::End);
        QApplication::processEvents();
        const auto idle = [&] { return !area.isBusy(); };
        const auto settle = [] {
            platform::workPool()->waitForDone();
            QApplication::processEvents();
        };
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) { pressKey(area, k, modifiers); };
        QGuiApplication::clipboard()->setText(text);
        reportAction(state, "paste", measure([&] { key(Qt::Key_V, Qt::ControlModifier); }, idle));
        settle();
        QGuiApplication::clipboard()->clear();
        QString expected = start + text;
        if (shownText(area) != expected)
            state.SkipWithError("the paste is not in");
        // As the window's run and removal make the text and put the result in.
        const auto put = [&](const QString &changed) { textarea::replaceWithinUndoBudget(area, changed); };
        const auto changeShown = [&](QString (*change)(const QString &), bool &done) {
            area.hold();
            platform::workPool()->start([make = area.textLater(), change, put, &area, &done] {
                QString changed = change(make());
                QMetaObject::invokeMethod(
                    qApp,
                    [changed = std::move(changed), put, &area, &done] {
                        area.release([&] { put(changed); });
                        done = true;
                    },
                    Qt::QueuedConnection);
            });
        };
        expected = typeAtMiddle(area, expected);
        bool done = false;
        reportAction(state, "run", measure([&] { changeShown(converted, done); }, [&] { return done && idle(); }));
        settle();
        expected = converted(expected);
        if (shownText(area) != expected)
            state.SkipWithError("the run's result is not in");
        done = false;
        reportAction(state, "remove",
                     measure([&] { changeShown(withoutHardSpaces, done); }, [&] { return done && idle(); }));
        settle();
        expected = withoutHardSpaces(expected);
        if (shownText(area) != expected)
            state.SkipWithError("the removal's result is not in");
        expected = typeAtMiddle(area, expected);
        const qsizetype half = textarea::textPosition(area.document(), area.textCursor().position());
        reportAction(state, "delete_half",
                     measure(
                         [&] {
                             key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
                             area.offerSelection();
                             key(Qt::Key_Delete, Qt::NoModifier);
                         },
                         idle));
        settle();
        if (shownText(area) != expected.left(half))
            state.SkipWithError("Delete did not leave the first half");
        reportAction(state, "undo", measure([&] { key(Qt::Key_Z, Qt::ControlModifier); }, idle));
        settle();
        if (shownText(area) != expected)
            state.SkipWithError("Undo did not bring the second half back");
        reportAction(state, "redo", measure([&] { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, idle));
        settle();
        if (shownText(area) != expected.left(half))
            state.SkipWithError("Redo did not take the second half out again");
    }
}
BENCHMARK(BM_LongLinesInTheArea)
    ->ArgName("line_MB")
    ->Arg(0)
    ->Arg(1)
    ->Arg(10)
    ->Arg(30)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
