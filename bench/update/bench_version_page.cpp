// The version-info page as the sheet shows it: rebuilt from the allowlist,
// parsed into the sheet's viewer and laid out at the sheet's width, for the
// page shapes that cost most (nesting as deep as the server cares to send,
// trees of tables, pages at the length and element limits, sizes that never
// end a layout, text of references and characters of many code points, tables
// whose spans, nesting and rows make large grids).
// Each must stay under 200 ms and take less than 50 MB more.
#include "update/SafePage.h"
#include "update/UpdateControls.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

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
                               "named joiners"};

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
BENCHMARK(BM_ShowPage)->DenseRange(0, 25)->Unit(benchmark::kMillisecond)->Iterations(3);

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
BENCHMARK(BM_RebuildPage)->DenseRange(0, 25)->Unit(benchmark::kMillisecond);

} // namespace
