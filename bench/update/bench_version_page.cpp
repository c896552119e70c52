// The version-info page as the sheet shows it: rebuilt from the allowlist,
// parsed into the sheet's viewer and laid out at the sheet's width, for the
// page shapes that cost most (nesting as deep as the server cares to send,
// trees of tables, pages at the length and element limits, sizes that never
// end a layout, text of references and characters of many code points, tables
// whose spans, nesting and rows make large grids, a letter of each script in
// one face or in each, numbers in two directions as long as the page).
// Each must stay under 200 ms and take less than 50 MB more (the sheet does
// this on a worker; the UI thread lays the document out again, and shows a
// page past the layout budget as plain lines, measured on their own).
//
// Then the pages that cost the viewer's layout most, made by a small
// generator: tables inside one another, many cells beside each other, text
// that changes direction or script at every letter or every few, words
// without a space, as much as the page holds, all of it in every cell or in
// the deepest one. Each is laid out at the sheet's width and then again at
// the widths a resize goes through: any of them must stay under 100 ms (the
// sheet shows the page with two or three of them).
#include "update/PageBuild.h"
#include "update/SafePage.h"
#include "update/UpdateControls.h"
#include "platform/ThreadHandOver.h"

#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <malloc.h>

namespace {

using updatewin::kMaximumPageBytes;

QByteArray nested(const QByteArray &open, const QByteArray &close, const QByteArray &inner, qint64 bytes)
{
    const qint64 levels = (bytes - inner.size()) / (open.size() + close.size());
    return open.repeated(levels) + inner + close.repeated(levels);
}

// Tables in every cell, as deep as they are kept, then again to the page's end.
QByteArray tableTree()
{
    QByteArray cell = "x";
    for (int level = 0; level < updatewin::kMaximumTableDepth + 2; ++level)
        cell = "<table><tr><td>" + cell + "</td><td>" + cell + "</td></tr><tr><td>" + cell + "</td><td>" + cell +
               "</td></tr></table>";
    return cell.repeated(kMaximumPageBytes / cell.size());
}

QByteArray fill(const QByteArray &piece)
{
    return piece.repeated(kMaximumPageBytes / piece.size());
}

QByteArray table(int rows, int cells, const QByteArray &cell)
{
    return "<table>" + ("<tr>" + cell.repeated(cells) + "</tr>").repeated(rows) + "</table>";
}

// Tables inside the cells of tables, three deep, every cell spanning 32
// rows and columns.
QByteArray nestedSpans()
{
    QByteArray inner = "x";
    for (int level = 0; level < updatewin::kMaximumTableDepth; ++level)
        inner = table(3, 4, "<td colspan=32 rowspan=32>" + inner + "</td>");
    return inner.repeated(std::max<qsizetype>(1, kMaximumPageBytes / inner.size()));
}

// A letter of each script the toolkit knows, apart by spaces: in the order
// of their code points, or the last ones first (scripts that no font
// installed may have, which the viewer looks for in every font).
QByteArray letterOfEachScript(bool lastFirst = false)
{
    std::vector<bool> seen(QChar::ScriptCount);
    QString letters;
    for (char32_t c = 0x41; c < 0x40000; ++c) {
        const QChar::Script script = QChar::script(c);
        if (seen[script] || script <= QChar::Script_Common || !QChar::isLetter(c))
            continue;
        seen[script] = true;
        const QString letter = QString::fromUcs4(&c, 1) + u' ';
        letters = lastFirst ? letter + letters : letters + letter;
    }
    return letters.toUtf8();
}

// A symbol of each block of 256 code points that has one (emoji and other
// signs of no script of their own), apart by spaces.
QByteArray symbolOfEachBlock()
{
    QString symbols;
    for (char32_t c = 0x80; c < 0x20000; ++c) {
        if (QChar::category(c) != QChar::Symbol_Other || QChar::script(c) != QChar::Script_Common)
            continue;
        symbols += QString::fromUcs4(&c, 1) + u' ';
        c |= 0xFF;
    }
    return symbols.toUtf8();
}

// Those letters, or symbols, in every face of the viewer's font a page may
// ask for.
QByteArray inEachFace(const QByteArray &letters)
{
    QByteArray page = "<p>" + letters + "</p><p><b>" + letters + "</b></p><p><i>" + letters + "</i></p><p><b><i>" +
                      letters + "</i></b></p>";
    for (const char level : QByteArray("123456"))
        page += "<h" + QByteArray(1, level) + ">" + letters + "</h" + QByteArray(1, level) + ">";
    return page;
}

QByteArray page(int shape)
{
    switch (shape) {
    case 0:
        return nested("<table><tr><td>", "</td></tr></table>", "koniec", kMaximumPageBytes);
    case 1:
        return nested("<ul><li>", "</li></ul>", "koniec", kMaximumPageBytes);
    case 2:
        return nested("<div>", "</div>", "koniec", kMaximumPageBytes);
    case 3:
        return nested("<span style=\"font-size: 40px\">", "", "koniec", kMaximumPageBytes);
    case 4:
        return tableTree();
    case 5:
        return "<table>" + fill("<tr><td>a</td><td>b</td><td>c</td></tr>") + "</table>";
    case 6:
        return "<table><tr>" + fill("<td>komórka</td>") + "</tr></table>";
    case 7:
        return fill("<p>Nowa wersja poprawia błędy i dodaje funkcje.</p>");
    case 8:
        return "<style>" + QByteArray("p.a, div p, td > p { color: red; margin: 2px }\n").repeated(300) + "</style>" +
               fill("<p class=a>x</p>");
    case 9:
        return nested("<ul><li>", "", "", 24 * 8) + QByteArray("słowo ").repeated(kMaximumPageBytes / 8);
    case 10:
        return QByteArray("słowo").repeated(kMaximumPageBytes / 6);
    case 11:
        return "<img width=100000000 height=100000000><p style=\"font-size: 100000px\">x</p>"
               "<table cellpadding=2000000000 cellspacing=2000000000 border=2000000000 width=2000000000><tr>"
               "<td style=\"padding: 10000000px; text-indent: 2000000000px\" colspan=100000 "
               "rowspan=100000>y</td></tr></table>";
    case 12:
        return QByteArray(kMaximumPageBytes, '&');
    case 13:
        return fill("&#x1F600;");
    case 14:
        return fill("\xF0\x9F\x98\x80");
    case 15:
        return "a" + fill("\xCC\x81");
    case 16:
        return fill("<a href=\"https://spinacz.riraza.invalid/notes?a=1&amp;b=2\">link</a> ");
    case 17:
        return fill("\xF0\x9F\x91\xA8\xE2\x80\x8D");
    case 18:
        return table(45, 32, "<td colspan=32 rowspan=32></td>");
    case 19:
        return table(45, 32, "<td rowspan=32>x</td>");
    case 20:
        return nestedSpans();
    case 21:
        return table(1, 32, "<td colspan=32>x</td>") + table(1500, 1, "<td>x</td>");
    case 22:
        return table(1500, 1, "<td>x</td>");
    case 23:
        return fill("aaaaaaaaa<b>a</b>");
    case 24:
        return fill("ab.");
    case 25:
        return "a" + fill("&zwj;");
    case 26:
        return "<ol><li>a" + fill("\u2029");
    case 27:
        return "<ol><li>a" + fill("&#8233;");
    case 28:
        return "<ol><li>a" + fill("\u2028");
    case 29:
        return "<p>" + letterOfEachScript() + "</p>";
    case 30:
        return inEachFace(letterOfEachScript());
    case 31:
        return "<p>" + fill("1 \u05D0 2 \u0661 ");
    case 32:
        return inEachFace(letterOfEachScript(true));
    case 33:
        return inEachFace(symbolOfEachBlock());
    }
    return {};
}

const char *const kShapes[] = {"nested tables",
                               "nested lists",
                               "nested divs",
                               "nested spans",
                               "table tree",
                               "long table",
                               "wide table",
                               "paragraphs",
                               "style rules",
                               "deep indent",
                               "one long word",
                               "huge sizes",
                               "ampersands",
                               "numeric references",
                               "emoji word",
                               "one mark cluster",
                               "links",
                               "joined emoji",
                               "spanned rows",
                               "row spans",
                               "nested spans",
                               "long row, short rows",
                               "many rows",
                               "words and tags",
                               "words and full stops",
                               "named joiners",
                               "list of paragraph separators",
                               "list of paragraph separators as references",
                               "list of line separators",
                               "a letter of each script",
                               "a letter of each script in each face",
                               "numbers in two directions",
                               "a letter of each script in each face, the last first",
                               "a symbol of each block in each face"};

// The program's resident memory, in KiB.
qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * 4;
}

void BM_ShowPage(benchmark::State &state)
{
    const QString html = QString::fromUtf8(page(int(state.range(0))));
    state.SetLabel(kShapes[state.range(0)]);
    QImage canvas(558, 300, QImage::Format_ARGB32);
    const qint64 before = residentKiB();
    qint64 most = before;
    for (auto _ : state) {
        updatewin::PageBrowser viewer(nullptr);
        viewer.resize(558, 300);
        viewer.setHtml(updatewin::safePage(html));
        QTextDocument *document = viewer.document();
        document->setTextWidth(558);
        benchmark::DoNotOptimize(document->pageCount());
        QPainter painter(&canvas);
        document->drawContents(&painter, QRectF(0, 0, 558, 300));
        most = std::max(most, residentKiB());
    }
    state.counters["bytes"] = double(html.toUtf8().size());
    // The memory the page took at its most (it stays under 50 MB).
    state.counters["MB more"] = double(most - before) / 1024;
}
BENCHMARK(BM_ShowPage)->DenseRange(0, std::size(kShapes) - 1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rebuild alone, which reads the page once: each shape well under the
// showing's time (a reference or a tag costs a bounded number of steps).
void BM_RebuildPage(benchmark::State &state)
{
    const QString html = QString::fromUtf8(page(int(state.range(0))));
    state.SetLabel(kShapes[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(updatewin::safePage(html));
    state.counters["bytes"] = double(html.toUtf8().size());
}
BENCHMARK(BM_RebuildPage)->DenseRange(0, std::size(kShapes) - 1)->Unit(benchmark::kMillisecond);

// What the UI thread does when the page's build is over the budget: puts
// the plain lines, built on the worker, in the viewer and lays them out at
// the sheet's width and at the narrowest: well under 0.5 s for any shape
// (a text of one long line, broken only where the rebuild breaks it, costs
// most).
void BM_ShowPlainLines(benchmark::State &state)
{
    const updatewin::SafePageText page = updatewin::safePageAndLines(QString::fromUtf8(::page(int(state.range(0)))));
    state.SetLabel(kShapes[state.range(0)]);
    for (auto _ : state) {
        state.PauseTiming();
        updatewin::PageBrowser viewer(nullptr);
        viewer.resize(558, 300);
        auto *lines = new updatewin::PageDocument(&viewer);
        lines->setPlainText(page.lines);
        state.ResumeTiming();
        viewer.setDocument(lines);
        for (const qreal width : {558.0, updatewin::kNarrowestPage}) {
            lines->setTextWidth(width);
            benchmark::DoNotOptimize(lines->pageCount());
        }
    }
    state.counters["lines"] = double(page.lines.count(u'\n') + 1);
}
BENCHMARK(BM_ShowPlainLines)->DenseRange(0, std::size(kShapes) - 1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The letters of the costly pages.
enum class Letters { Latin, TwoDirections, DirectionsByFive, SixScripts, Arabic, Thai };

QString letters(Letters kind, qsizetype count, int word)
{
    static const char32_t latin[] = U"abcdefghij";
    static const char32_t hebrew[] = U"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9";
    static const char32_t scripts[] = U"a\u05D0\u0628\u03B1\u0434\u4E2D\u0915b\U0001F600\u0E01";
    QString text;
    for (qsizetype i = 0; i < count; ++i) {
        if (word > 0 && i % (word + 1) == word) {
            text += u' ';
            continue;
        }
        char32_t c = latin[i % 10];
        if (kind == Letters::TwoDirections && i % 2)
            c = hebrew[i % 10];
        else if (kind == Letters::DirectionsByFive && (i / 5) % 2)
            c = hebrew[i % 10];
        else if (kind == Letters::SixScripts)
            c = scripts[i % 10];
        else if (kind == Letters::Arabic)
            c = 0x0628 + char32_t(i % 10);
        else if (kind == Letters::Thai)
            c = 0x0E01 + char32_t(i % 20);
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

struct Costly {
    const char *name;
    int tables; // inside one another
    int cells;  // beside each other, at every level
    Letters kind;
    int word;         // letters between spaces; 0 for none
    bool deepestOnly; // all the text in the deepest cell
};

const Costly kCostly[] = {
    {"3 tables, 23 cells, two directions", 3, 23, Letters::TwoDirections, 0, false},
    {"3 tables, 23 cells, two directions, deepest cell", 3, 23, Letters::TwoDirections, 0, true},
    {"3 tables, 23 cells, directions by five", 3, 23, Letters::DirectionsByFive, 0, false},
    {"3 tables, 23 cells, six scripts", 3, 23, Letters::SixScripts, 0, false},
    {"3 tables, 23 cells, Latin", 3, 23, Letters::Latin, 0, false},
    {"1 table, 32 cells, two directions", 1, 32, Letters::TwoDirections, 0, false},
    {"1 table, 32 cells, two directions, words of 8", 1, 32, Letters::TwoDirections, 8, false},
    {"1 table, 32 cells, Latin", 1, 32, Letters::Latin, 0, false},
    {"1 table, 2 cells, Latin words of 12", 1, 2, Letters::Latin, 12, false},
    {"no table, two directions", 0, 1, Letters::TwoDirections, 0, false},
    {"no table, six scripts, words of 8", 0, 1, Letters::SixScripts, 8, false},
    {"no table, Latin", 0, 1, Letters::Latin, 0, false},
    {"no table, Arabic", 0, 1, Letters::Arabic, 0, false},
    {"no table, Thai", 0, 1, Letters::Thai, 0, false},
    {"1 table, 32 cells, Thai", 1, 32, Letters::Thai, 0, false},
};

// The page of a costly shape, as long as the page may be.
QString costlyPage(const Costly &shape)
{
    QString open, close;
    int textCells = 1;
    for (int level = 0; level < shape.tables; ++level) {
        open += QStringLiteral("<table><tr><td>");
        close.prepend(QStringLiteral("</td>") + QStringLiteral("<td>@</td>").repeated(shape.cells - 1) +
                      QStringLiteral("</tr></table>"));
        textCells += shape.cells - 1;
    }
    const double bytesPerLetter = letters(shape.kind, 1000, shape.word).toUtf8().size() / 1000.0;
    const qint64 room = kMaximumPageBytes - (open + close).toUtf8().size() - 64;
    if (shape.deepestOnly)
        return open + letters(shape.kind, qsizetype(room / bytesPerLetter), shape.word) +
               close.replace(u'@', QString());
    const QString text = letters(shape.kind, qsizetype(room / bytesPerLetter / textCells), shape.word);
    return open + text + close.replace(QStringLiteral("@"), text);
}

// Shows a costly page in the sheet's viewer: rebuilt, parsed and laid out at
// the sheet's width.
void BM_ShowCostlyPage(benchmark::State &state)
{
    const Costly &shape = kCostly[state.range(0)];
    const QString html = costlyPage(shape);
    state.SetLabel(shape.name);
    for (auto _ : state) {
        updatewin::PageBrowser viewer(nullptr);
        viewer.setHtml(updatewin::safePage(html));
        viewer.document()->setTextWidth(558);
        benchmark::DoNotOptimize(viewer.document()->pageCount());
    }
    state.counters["bytes"] = double(html.toUtf8().size());
}
BENCHMARK(BM_ShowCostlyPage)->DenseRange(0, std::size(kCostly) - 1)->Unit(benchmark::kMillisecond)->Iterations(3);

// One layout of a resize, at each of the widths a resize goes through, from
// the narrowest sheet to a wide one.
void BM_ResizeCostlyPage(benchmark::State &state)
{
    const Costly &shape = kCostly[state.range(0)];
    state.SetLabel(shape.name);
    updatewin::PageBrowser viewer(nullptr);
    viewer.setHtml(updatewin::safePage(costlyPage(shape)));
    QTextDocument *document = viewer.document();
    const qreal widths[] = {558, 540, 300, 40, 900, 1800};
    size_t next = 0;
    for (auto _ : state) {
        document->setTextWidth(widths[next++ % std::size(widths)]);
        benchmark::DoNotOptimize(document->pageCount());
    }
}
BENCHMARK(BM_ResizeCostlyPage)->DenseRange(0, std::size(kCostly) - 1)->Unit(benchmark::kMillisecond)->Iterations(12);

// The CPU time the calling thread, or the whole program, has run.
double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The page shown as the sheet shows it the first time, when neither thread
// has met its fonts yet (each thread keeps fonts of its own): built by a
// new worker of the pool, and the document handed over (the page's own, or
// its plain lines when the page lays out past the budget) laid out at the
// sheet's width by a new thread in the place of the UI thread. Tells the
// CPU time of each: the UI thread's well under 0.5 s and the worker's
// under 2 s for any page within the limits, whatever scripts and faces it
// asks for.
void BM_FirstShowing(benchmark::State &state)
{
    const QString html = QString::fromUtf8(page(int(state.range(0))));
    state.SetLabel(kShapes[state.range(0)]);
    updatewin::PageBrowser viewer(nullptr);
    const updatewin::PageSetup setup{html, QUrl(), viewer.document()->defaultFont(),
                                     viewer.document()->documentMargin(), 558};
    QThreadPool *pool = platform::workPool();
    const int expiry = pool->expiryTimeout();
    // Each build on a thread of its own, which ends with its fonts.
    pool->setExpiryTimeout(0);
    pool->waitForDone();
    double ui = 0, worker = 0, pages = 0;
    for (auto _ : state) {
        double uiThread = 0;
        bool shownPage = false;
        const double before = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        std::unique_ptr<QThread> side(QThread::create([&] {
            const double start = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            QEventLoop loop;
            std::unique_ptr<QTextDocument> lines, shown;
            updatewin::PageBuild build(
                setup, [&](updatewin::BuiltPage built) { lines = std::move(built.document); },
                [&](updatewin::BuiltPage built) {
                    shown = std::move(built.document);
                    loop.quit();
                });
            loop.exec();
            shownPage = shown != nullptr;
            if (!shown)
                shown = std::move(lines);
            const double layout = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            shown->setTextWidth(558);
            benchmark::DoNotOptimize(shown->pageCount());
            ui += cpuMs(CLOCK_THREAD_CPUTIME_ID) - layout;
            uiThread = cpuMs(CLOCK_THREAD_CPUTIME_ID) - start;
        }));
        side->start();
        side->wait();
        pool->waitForDone();
        worker += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - before - uiThread;
        pages += shownPage ? 1 : 0;
    }
    pool->setExpiryTimeout(expiry);
    const double n = double(state.iterations());
    state.counters["UI ms"] = ui / n;
    state.counters["worker CPU ms"] = worker / n;
    // 1 when the page's own document was shown, 0 for its plain lines.
    state.counters["page"] = pages / n;
}
BENCHMARK(BM_FirstShowing)
    ->DenseRange(std::size(kShapes) - 5, std::size(kShapes) - 1)
    ->Arg(7)
    ->Arg(13)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

namespace {

// The sheet opened and closed again 30 times in a row, each time a little
// after its page came: each build is dropped as its worker lays the page
// out. Tells the memory the program still holds once the builds' jobs have
// ended, before the pool's idle threads expire (it should be a few MB, not
// tens: each build's fonts and freed memory go with its thread).
void BM_SheetOpenedAndClosedQuickly(benchmark::State &state)
{
    const QString html = QString::fromUtf8(page(int(state.range(0))));
    state.SetLabel(kShapes[state.range(0)]);
    updatewin::PageBrowser viewer(nullptr);
    const updatewin::PageSetup setup{html, QUrl(), viewer.document()->defaultFont(),
                                     viewer.document()->documentMargin(), 558};
    QThreadPool *pool = platform::workPool();
    pool->waitForDone();
    malloc_trim(0);
    const qint64 before = residentKiB();
    double held = 0;
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            QEventLoop loop;
            std::unique_ptr<QTextDocument> lines;
            auto build = std::make_unique<updatewin::PageBuild>(
                setup, [&](updatewin::BuiltPage built) { lines = std::move(built.document); },
                [&](updatewin::BuiltPage) { loop.quit(); });
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            build.reset();
            lines.reset();
        }
        while (pool->activeThreadCount() > 0)
            QThread::msleep(10);
        QThread::msleep(500);
        held = double(residentKiB() - before) / 1024;
    }
    state.counters["MB held"] = held;
    pool->waitForDone();
}
BENCHMARK(BM_SheetOpenedAndClosedQuickly)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
