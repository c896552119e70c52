// The main text area on the offscreen platform with a 1 MB Polish result in
// it: one-letter words joined by hard spaces, terms with non-breaking
// hyphens, paragraphs of a few hundred characters. Measured:
// - setting the result and painting the area, markers and all (the
//   run action's cost in the window; target under 300 ms);
// - the same with spell checking on;
// - one keystroke in the large text and its repaint.
// The same for one paragraph of 1 MB without a break opportunity, as an
// inline image of a web page brings (target: set and painted under 1 s, a
// keystroke under 100 ms), also pasted, typed into in its middle, and
// crossed by a word move there.
// And the memory the process holds (its resident set) with 10 MB of prose,
// or one unbroken line of 10 MB, in the area: once set and shown, at its
// peak while paged through to the end with Page Down, and after that
// (target: at most 200 MB after paging).
// And spell checking switched on and off with 30 MB of prose in the area,
// each switch with the page in view painted: first on before the
// dictionary is loaded (on), then the time the UI thread spends until it
// is in and the page is underlined (loaded); the text scrolled to its end
// and that page painted, a letter typed there, off, back at the start, and
// on again. The UI thread's CPU time of each (target for a switch: at most
// 0.25 s). The same with one unbroken line of 30 MB (line:1), which the
// area holds in chunks.
#include "text_area/MainTextArea.h"
#include "text_area/SpellCheck.h"
#include "text_area/UndoBudget.h"
#include "platform/ThreadHandOver.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <random>
#include <string>

using namespace textarea;

namespace {

QString polishResult(qsizetype bytes)
{
    static const char *const words[] = {
        "tekst",     "składu", "spacja",     "twarda", "łączy", "wyrazy", "jednoliterowe", "następnym", "zdania",
        "książka",   "strona", "wiersz",     "koniec", "żółty", "gęś",    "źdźbło",        "trawy",     "między",
        "pierwszym", "drugim", "rozdziałem", "autor",  "pisze", "długo",  "często"};
    static const char *const joined[] = {"i", "w", "z", "o", "a", "u", "W", "Z"};
    std::mt19937 random(20261214);
    QString text;
    QByteArray utf8;
    qsizetype paragraph = 0;
    while (utf8.size() < bytes) {
        QString piece;
        const unsigned roll = random() % 10;
        if (roll < 3)
            piece = QString::fromUtf8(joined[random() % std::size(joined)]) + QChar(0x00A0);
        else if (roll == 3)
            piece = QStringLiteral("Wi\u2011Fi ");
        else
            piece = QString::fromUtf8(words[random() % std::size(words)]) + u' ';
        paragraph += piece.size();
        if (paragraph > 400 + qsizetype(random() % 400)) {
            piece.back() = u'\n';
            paragraph = 0;
        }
        text += piece;
        utf8 += piece.toUtf8();
    }
    return text;
}

// An HTML paragraph around an inline image: one token of letters and digits,
// with no break opportunity in it.
QString unbrokenLine(qsizetype bytes)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789ab";
    std::mt19937 random(20261215);
    QString text = QStringLiteral("<p>Zdjęcie: <img src=\"data:image/png;base64,");
    while (text.size() < bytes - 3)
        text += QLatin1Char(letters[random() % 64]);
    text += QStringLiteral("\">");
    return text;
}

enum class Text { prose, unbrokenLine };

const QString &megabyte(Text kind = Text::prose)
{
    static const QString prose = polishResult(1 << 20);
    static const QString line = unbrokenLine(1 << 20);
    return kind == Text::prose ? prose : line;
}

QString tenMegabytes(Text kind)
{
    return kind == Text::prose ? polishResult(10 << 20) : unbrokenLine(10 << 20);
}

void prepare(MainTextArea &area)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    area.setFont(font);
    area.setFontSize(13);
    area.resize(602, 390);
    area.show();
    QApplication::processEvents();
}

// Rounds of putting the text in (put) and painting the area, emptied
// between rounds outside the time.
template <typename Put>
void putAndPaint(benchmark::State &state, MainTextArea &area, Put put)
{
    for (auto _ : state) {
        put();
        area.viewport()->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        area.setText(QString());
        area.document()->clearUndoRedoStacks();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void setAndPaint(benchmark::State &state, bool spellChecking, Text kind = Text::prose)
{
    MainTextArea area;
    prepare(area);
    // Loaded before: the area would load it away from the UI thread.
    if (spellChecking)
        SpellCheck::polish();
    area.setSpellChecking(spellChecking);
    area.setText(QStringLiteral("warm-up"));
    area.viewport()->repaint();
    putAndPaint(state, area, [&] { area.setText(megabyte(kind)); });
    state.SetBytesProcessed(state.iterations() * megabyte(kind).toUtf8().size());
}

void BM_SetResultAndPaint(benchmark::State &state)
{
    setAndPaint(state, false);
}
BENCHMARK(BM_SetResultAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetResultAndPaintSpellChecked(benchmark::State &state)
{
    setAndPaint(state, true);
}
BENCHMARK(BM_SetResultAndPaintSpellChecked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetUnbrokenLineAndPaint(benchmark::State &state)
{
    setAndPaint(state, false, Text::unbrokenLine);
}
BENCHMARK(BM_SetUnbrokenLineAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetUnbrokenLineAndPaintSpellChecked(benchmark::State &state)
{
    setAndPaint(state, true, Text::unbrokenLine);
}
BENCHMARK(BM_SetUnbrokenLineAndPaintSpellChecked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PasteUnbrokenLineAndPaint(benchmark::State &state)
{
    MainTextArea area;
    prepare(area);
    QGuiApplication::clipboard()->setText(megabyte(Text::unbrokenLine));
    area.viewport()->repaint();
    putAndPaint(state, area, [&] { area.paste(); });
}
BENCHMARK(BM_PasteUnbrokenLineAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void typeKey(QWidget &widget, int key, const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &press);
}

enum class At { end, middle };

void keystroke(benchmark::State &state, Text kind, At at = At::end)
{
    MainTextArea area;
    prepare(area);
    area.setText(megabyte(kind));
    if (at == At::middle) {
        QTextCursor middle = area.textCursor();
        middle.setPosition(area.document()->characterCount() / 2);
        area.setTextCursor(middle);
    }
    area.viewport()->repaint();
    for (auto _ : state) {
        typeKey(area, Qt::Key_A, QStringLiteral("a"));
        area.viewport()->repaint();
        typeKey(area, Qt::Key_Backspace, QString());
        area.viewport()->repaint();
    }
}

void BM_KeystrokeInResult(benchmark::State &state)
{
    keystroke(state, Text::prose);
}
BENCHMARK(BM_KeystrokeInResult)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_KeystrokeInUnbrokenLine(benchmark::State &state)
{
    keystroke(state, Text::unbrokenLine);
}
BENCHMARK(BM_KeystrokeInUnbrokenLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_KeystrokeInUnbrokenLineMiddle(benchmark::State &state)
{
    keystroke(state, Text::unbrokenLine, At::middle);
}
BENCHMARK(BM_KeystrokeInUnbrokenLineMiddle)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Ctrl+Left and Ctrl+Right in the middle of the unbroken line: the word is
// the whole line.
void BM_WordMoveInUnbrokenLine(benchmark::State &state)
{
    MainTextArea area;
    prepare(area);
    area.setText(megabyte(Text::unbrokenLine));
    QTextCursor middle = area.textCursor();
    middle.setPosition(area.document()->characterCount() / 2);
    area.setTextCursor(middle);
    area.viewport()->repaint();
    for (auto _ : state) {
        typeKey(area, Qt::Key_Left, QString(), Qt::ControlModifier);
        area.viewport()->repaint();
        typeKey(area, Qt::Key_Right, QString(), Qt::ControlModifier);
        area.viewport()->repaint();
    }
}
BENCHMARK(BM_WordMoveInUnbrokenLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process's resident set in MB: now, and its peak since resetPeak().
struct Resident {
    double now = 0;
    double peak = 0;
};

Resident resident()
{
    Resident sizes;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            sizes.now = std::stod(line.substr(6)) / 1024;
        else if (line.rfind("VmHWM:", 0) == 0)
            sizes.peak = std::stod(line.substr(6)) / 1024;
    }
    return sizes;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// One round: the text set and shown, then Page Down, each page painted,
// until the cursor stays at the end.
void pageThrough(benchmark::State &state, Text kind)
{
    const QString text = tenMegabytes(kind);
    for (auto _ : state) {
        MainTextArea area;
        prepare(area);
        resetPeak();
        area.setText(text);
        area.moveCursor(QTextCursor::Start);
        area.viewport()->repaint();
        const Resident shown = resident();
        int pages = 0;
        for (int was = -1; area.textCursor().position() != was; ++pages) {
            was = area.textCursor().position();
            typeKey(area, Qt::Key_PageDown, QString());
            area.viewport()->repaint();
        }
        QApplication::processEvents();
        const Resident after = resident();
        state.counters["pages"] = pages;
        state.counters["rss_shown_MB"] = shown.now;
        state.counters["rss_peak_MB"] = after.peak;
        state.counters["rss_after_paging_MB"] = after.now;
    }
}

void BM_PageThroughTenMegabytesOfProse(benchmark::State &state)
{
    pageThrough(state, Text::prose);
}
BENCHMARK(BM_PageThroughTenMegabytesOfProse)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_PageThroughTenMegabyteLine(benchmark::State &state)
{
    pageThrough(state, Text::unbrokenLine);
}
BENCHMARK(BM_PageThroughTenMegabyteLine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The UI thread's CPU time of action and the paint it leaves for the view,
// with the events it posted handled.
template <typename Action>
double uiCpuSeconds(MainTextArea &area, Action action)
{
    const double before = threadCpuSeconds();
    action();
    area.viewport()->repaint();
    QApplication::processEvents();
    return threadCpuSeconds() - before;
}

void BM_SpellCheckingSwitchedOnThirtyMegabytes(benchmark::State &state)
{
    const QString text = state.range(0) ? unbrokenLine(30 << 20) : polishResult(30 << 20);
    for (auto _ : state) {
        MainTextArea area;
        prepare(area);
        bool shown = false;
        QObject::connect(&area, &MainTextArea::textBuilt, [&] { shown = true; });
        textarea::replaceWithinUndoBudget(area, text);
        while (!shown)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        area.viewport()->repaint();
        QApplication::processEvents();
        if (area.text() != text)
            state.SkipWithError("the text is not in");
        state.counters["on_ui_cpu_s"] = uiCpuSeconds(area, [&] { area.setSpellChecking(true); });
        state.counters["loaded_ui_cpu_s"] = uiCpuSeconds(area, [&] {
            // Asleep meanwhile, as the event loop would be; then the
            // delivery the load posted once done.
            platform::workPool()->waitForDone();
            QApplication::processEvents();
            if (!SpellCheck::loadedPolish())
                state.SkipWithError("the dictionary is not loaded");
        });
        state.counters["end_ui_cpu_s"] = uiCpuSeconds(area, [&] {
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        });
        state.counters["key_ui_cpu_s"] = uiCpuSeconds(area, [&] {
            area.moveCursor(QTextCursor::End);
            typeKey(area, Qt::Key_A, QStringLiteral("a"));
        });
        state.counters["off_ui_cpu_s"] = uiCpuSeconds(area, [&] { area.setSpellChecking(false); });
        state.counters["start_ui_cpu_s"] = uiCpuSeconds(area, [&] { area.verticalScrollBar()->setValue(0); });
        state.counters["on_again_ui_cpu_s"] = uiCpuSeconds(area, [&] { area.setSpellChecking(true); });
    }
}
BENCHMARK(BM_SpellCheckingSwitchedOnThirtyMegabytes)
    ->ArgName("line")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
