#include "SafePage.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <vector>

namespace updatewin {

namespace {

bool isOneOf(QStringView name, std::initializer_list<const char16_t *> names)
{
    return std::any_of(names.begin(), names.end(), [name](const char16_t *n) { return name == QStringView(n); });
}

// The elements that reach the viewer.
bool isAllowed(QStringView name)
{
    return isOneOf(name,
                   {u"p", u"h1", u"h2", u"h3", u"h4",    u"h5",    u"h6",    u"ul",    u"ol", u"li", u"b", u"strong",
                    u"i", u"em", u"br", u"a",  u"table", u"thead", u"tbody", u"tfoot", u"tr", u"th", u"td"});
}

// Elements without content: never open.
bool isVoid(QStringView name)
{
    return isOneOf(name, {u"br", u"hr", u"img", u"meta", u"link", u"input", u"col", u"area", u"base", u"wbr", u"param",
                          u"source", u"embed", u"track", u"keygen"});
}

// Elements whose content is no text of the page: left out whole.
bool dropsWhole(QStringView name)
{
    return isOneOf(name, {u"script", u"style", u"template", u"iframe", u"noembed", u"noframes", u"noscript", u"xmp",
                          u"textarea"});
}

// Parts of a table, kept only inside a table that is kept.
bool isTablePart(QStringView name)
{
    return isOneOf(name, {u"tr", u"td", u"th", u"thead", u"tbody", u"tfoot"});
}

// Parts of a table that hold cells, never text.
bool holdsNoText(QStringView name)
{
    return isOneOf(name, {u"table", u"tr", u"thead", u"tbody", u"tfoot"});
}

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':' || c == u'.';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kZeroWidthSpace = 0x200B;
constexpr char32_t kZeroWidthJoiner = 0x200D;
// What a named reference counts as where a word may break: a letter.
constexpr char32_t kSomeLetter = u'x';

// The longest name of a named reference looked at, and the most digits of a
// numeric one: a reference is read in a bounded number of steps.
constexpr qsizetype kMaximumReferenceName = 32;
constexpr qsizetype kMaximumReferenceDigits = 8;

// Where a word may break: at a space of those that break a line.
bool breaksWord(char32_t c)
{
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == kZeroWidthSpace)
        return true;
    if (c == 0x00A0 || c == 0x2007 || c == 0x202F)
        return false;
    return QChar::category(c) == QChar::Separator_Space;
}

// Characters that belong to the one before them: combining marks, joiners,
// variation selectors, skin-tone modifiers and tag characters.
bool joinsPrevious(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    return c == 0x200C || c == kZeroWidthJoiner || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Hangul syllable parts, as the grapheme rules see them.
enum class Jamo { None, L, V, T, LV, LVT };

Jamo jamo(char32_t c)
{
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C))
        return Jamo::L;
    if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6))
        return Jamo::V;
    if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB))
        return Jamo::T;
    if (c >= 0xAC00 && c <= 0xD7A3)
        return (c - 0xAC00) % 28 == 0 ? Jamo::LV : Jamo::LVT;
    return Jamo::None;
}

// Whether a break between the two characters leaves both whole;
// `indicators` counts the regional indicators that end with `before`.
bool mayBreakBetween(char32_t before, char32_t after, int indicators)
{
    // A virama joins the consonants on each side into one.
    if (joinsPrevious(after) || before == kZeroWidthJoiner || QChar::combiningClass(before) == 9)
        return false;
    if (isRegionalIndicator(before) && isRegionalIndicator(after) && indicators % 2 == 1)
        return false;
    const Jamo b = jamo(before), a = jamo(after);
    switch (b) {
    case Jamo::L:
        return a == Jamo::None || a == Jamo::T;
    case Jamo::LV:
    case Jamo::V:
        return a != Jamo::V && a != Jamo::T;
    case Jamo::LVT:
    case Jamo::T:
        return a != Jamo::T;
    case Jamo::None:
        break;
    }
    return true;
}

// Characters of the page's text that are left out: controls other than
// white space, and non-characters.
bool isLeftOut(char32_t c)
{
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f')
        return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// A numeric character reference at the start of `t` ("&#...;"): its
// character, and how long it is; 0 when there is none. An impossible
// number stands for U+FFFD.
qsizetype numericReference(QStringView t, char32_t *code)
{
    if (t.size() < 4 || t.at(0) != u'&' || t.at(1) != u'#')
        return 0;
    const bool hex = t.at(2) == u'x' || t.at(2) == u'X';
    qsizetype i = hex ? 3 : 2;
    const qsizetype first = i;
    char32_t value = 0;
    while (i < t.size() && i - first < kMaximumReferenceDigits && (hex ? isHexDigit(t.at(i)) : isAsciiDigit(t.at(i)))) {
        const int digit = isAsciiDigit(t.at(i)) ? t.at(i).unicode() - u'0' : (t.at(i).unicode() | 0x20) - u'a' + 10;
        value = value * (hex ? 16 : 10) + char32_t(digit);
        ++i;
    }
    if (i == first || i >= t.size() || t.at(i) != u';')
        return 0;
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = kReplacement;
    *code = value;
    return i + 1;
}

// A named character reference at the start of `t` ("&name;"): how long it
// is; 0 when there is none.
qsizetype namedReference(QStringView t)
{
    if (t.size() < 3 || t.at(0) != u'&' || !isNameStart(t.at(1)))
        return 0;
    qsizetype i = 2;
    while (i < t.size() && i - 1 < kMaximumReferenceName && (isNameStart(t.at(i)) || isAsciiDigit(t.at(i))))
        ++i;
    return i < t.size() && t.at(i) == u';' ? i + 1 : 0;
}

// An attribute's value as it reads: references to markup characters and
// numeric ones replaced by their characters, the rest as it stands.
QString attributeText(QStringView value)
{
    static const std::pair<const char16_t *, QChar> kNamed[] = {
        {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        if (value.at(i) == u'&') {
            const QStringView rest = value.mid(i);
            char32_t code = 0;
            if (const qsizetype n = numericReference(rest, &code)) {
                out += QString::fromUcs4(&code, 1);
                i += n;
                continue;
            }
            const auto named = std::find_if(std::begin(kNamed), std::end(kNamed), [rest](const auto &entry) {
                return rest.startsWith(QStringView(entry.first), Qt::CaseInsensitive);
            });
            if (named != std::end(kNamed)) {
                out += named->second;
                i += QStringView(named->first).size();
                continue;
            }
        }
        out += value.at(i++);
    }
    return out;
}

// A value written into an attribute of the rebuilt page.
QString quoted(const QString &value)
{
    QString out = value;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return QStringLiteral("=\"") + out + u'"';
}

// A cell's span: digits alone, bounded; 1 for anything else.
int span(QStringView value)
{
    const QStringView digits = value.trimmed();
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
        return 1;
    const int number = digits.size() > 9 ? kMaximumCells : digits.toInt();
    return std::clamp(number, 1, kMaximumCells);
}

bool isSection(QStringView name)
{
    return isOneOf(name, {u"thead", u"tbody", u"tfoot"});
}

// A kept table's grid as the viewer builds it: one row for each row
// element, and as many columns as the longest row reaches, where a cell
// goes to the first column of its row that no cell of a row above spans.
// Every place of that grid is laid out, spanned or empty.
struct Grid {
    int rows = 0;
    int columns = 0;
    // What each place of the grid costs, against kMaximumGridCells.
    int weight = 1;
    // Where the next cell of the current row would go, before the columns
    // spanned from above are passed.
    int next = 0;
    // For each column, the row below the last cell placed in it, and how
    // many columns that cell spans (passed together).
    std::vector<std::pair<int, int>> below;
    // For each row, the columns cells of rows above span into it.
    std::vector<int> spannedInto;
};

struct Attribute {
    QStringView name;
    QStringView value;
};

// An element open at some point of the page, with what is open down to it
// and kept: elements, tables, and whether the innermost table is kept.
struct Open {
    QString name;
    bool kept = false;
    int depth = 0;
    int tables = 0;
    bool inKeptTable = false;
    // Cells opened inside, for a row.
    int cells = 0;
    // The innermost element kept, this one or one outside it.
    QString keptName;
    // Where the innermost kept table is on the stack; for a kept table, its
    // grid.
    int table = -1;
    int grid = -1;
};

class Rebuilder {
public:
    Rebuilder(const QString &html, const QUrl &base) : in(html), base(base) {}

    QString run()
    {
        out.reserve(in.size() + 64);
        while (at < in.size()) {
            const qsizetype lt = in.indexOf(u'<', at);
            text(QStringView(in).mid(at, (lt < 0 ? in.size() : lt) - at));
            if (lt < 0)
                break;
            at = lt;
            tag();
        }
        for (qsizetype i = stack.size() - 1; i >= 0; --i)
            close(stack.at(i));
        return out;
    }

private:
    // The page's text, written afresh (see the header), with a break
    // opportunity in an over-long word.
    void text(QStringView t)
    {
        if (!stack.isEmpty() && holdsNoText(stack.constLast().keptName))
            return;
        write(t, true);
    }

    // Writes text character by character; with `breaks`, counts the
    // characters of each word and lets an over-long one break.
    void write(QStringView t, bool breaks)
    {
        for (qsizetype i = 0; i < t.size();) {
            const QChar c = t.at(i);
            if (c == u'&') {
                const QStringView rest = t.mid(i);
                char32_t code = 0;
                if (const qsizetype n = numericReference(rest, &code)) {
                    character(code, breaks);
                    i += n;
                    continue;
                }
                if (const qsizetype n = namedReference(rest)) {
                    if (breaks)
                        count(kSomeLetter);
                    out += rest.left(n);
                    i += n;
                    continue;
                }
            }
            char32_t code = c.unicode();
            qsizetype n = 1;
            if (c.isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate()) {
                code = QChar::surrogateToUcs4(c, t.at(i + 1));
                n = 2;
            } else if (c.isSurrogate()) {
                code = kReplacement;
            }
            character(code, breaks);
            i += n;
        }
    }

    void character(char32_t code, bool breaks)
    {
        if (isLeftOut(code) || (breaks && !count(code)))
            return;
        switch (code) {
        case u'&':
            out += QStringLiteral("&amp;");
            return;
        case u'<':
            out += QStringLiteral("&lt;");
            return;
        case u'>':
            out += QStringLiteral("&gt;");
            return;
        default:
            if (QChar::requiresSurrogates(code)) {
                out += QChar(QChar::highSurrogate(code));
                out += QChar(QChar::lowSurrogate(code));
            } else {
                out += QChar(char16_t(code));
            }
        }
    }

    // Counts one more code point of the word under way; past kMaximumWord,
    // a zero-width space goes in before it where that leaves both
    // characters whole. A character already kMaximumCluster code points
    // long takes no more: a further mark or joiner is left out (false), and
    // anything else that would join it begins a character of its own after
    // a zero-width space.
    bool count(char32_t code)
    {
        if (breaksWord(code)) {
            word = 0;
            cluster = 0;
            indicators = 0;
            last = code;
            return true;
        }
        const bool joins = !mayBreakBetween(last, code, indicators);
        if (joins && cluster >= kMaximumCluster) {
            if (joinsPrevious(code))
                return false;
            out += QChar(char16_t(kZeroWidthSpace));
            word = 0;
            cluster = 0;
        } else if (!joins) {
            if (word >= kMaximumWord) {
                out += QChar(char16_t(kZeroWidthSpace));
                word = 0;
            }
            cluster = 0;
        }
        ++word;
        ++cluster;
        indicators = isRegionalIndicator(code) ? indicators + 1 : 0;
        last = code;
        return true;
    }

    void tag()
    {
        const QStringView rest = QStringView(in).mid(at);
        if (rest.startsWith(u"<!--")) {
            const qsizetype end = in.indexOf(QStringLiteral("-->"), at + 4);
            at = end < 0 ? in.size() : end + 3;
            return;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?")) {
            skipPast(u'>');
            return;
        }
        const bool closing = rest.startsWith(u"</");
        qsizetype p = at + (closing ? 2 : 1);
        if (p >= in.size() || !isNameStart(in.at(p))) {
            // A lone "<" is text.
            text(u"<");
            ++at;
            return;
        }
        const qsizetype nameStart = p;
        while (p < in.size() && isNameChar(in.at(p)))
            ++p;
        const QString name = in.mid(nameStart, p - nameStart).toLower();
        QList<Attribute> attributes;
        bool selfClosing = false;
        // Attributes up to the tag's end.
        while (true) {
            while (p < in.size() && in.at(p).isSpace())
                ++p;
            if (p >= in.size()) {
                at = in.size();
                return;
            }
            const QChar c = in.at(p);
            if (c == u'>') {
                ++p;
                break;
            }
            if (c == u'/') {
                selfClosing = true;
                ++p;
                continue;
            }
            const qsizetype attrStart = p;
            while (p < in.size() && !in.at(p).isSpace() && in.at(p) != u'=' && in.at(p) != u'>' && in.at(p) != u'/')
                ++p;
            const QStringView attr = QStringView(in).mid(attrStart, p - attrStart);
            if (attr.isEmpty()) {
                ++p;
                continue;
            }
            while (p < in.size() && in.at(p).isSpace())
                ++p;
            QStringView value;
            if (p < in.size() && in.at(p) == u'=') {
                ++p;
                while (p < in.size() && in.at(p).isSpace())
                    ++p;
                if (p < in.size() && (in.at(p) == u'"' || in.at(p) == u'\'')) {
                    const QChar quote = in.at(p);
                    const qsizetype end = in.indexOf(quote, p + 1);
                    if (end < 0) {
                        at = in.size();
                        return;
                    }
                    value = QStringView(in).mid(p + 1, end - p - 1);
                    p = end + 1;
                } else {
                    const qsizetype valueStart = p;
                    while (p < in.size() && !in.at(p).isSpace() && in.at(p) != u'>')
                        ++p;
                    value = QStringView(in).mid(valueStart, p - valueStart);
                }
            }
            selfClosing = false;
            attributes.append({attr, value});
        }
        at = p;
        if (closing)
            end(name);
        else
            start(name, attributes, selfClosing);
    }

    void skipPast(QChar c)
    {
        const qsizetype end = in.indexOf(c, at);
        at = end < 0 ? in.size() : end + 1;
    }

    // The raw text of an element whose content is no markup, up to its end
    // tag.
    QStringView rawText(const QString &name)
    {
        const qsizetype end = in.indexOf(QStringLiteral("</") + name, at, Qt::CaseInsensitive);
        const QStringView text = QStringView(in).mid(at, (end < 0 ? in.size() : end) - at);
        at = end < 0 ? in.size() : end;
        if (end >= 0)
            skipPast(u'>');
        return text;
    }

    static QStringView attribute(const QList<Attribute> &attributes, QStringView name, bool *found = nullptr)
    {
        for (const Attribute &a : attributes)
            if (a.name.compare(name, Qt::CaseInsensitive) == 0) {
                if (found)
                    *found = true;
                return a.value;
            }
        return {};
    }

    // A link's address as the rebuilt page holds it: https only, resolved
    // against the page's address, written out whole; empty for no link.
    QString link(const QList<Attribute> &attributes) const
    {
        bool found = false;
        const QStringView href = attribute(attributes, u"href", &found);
        if (!found || href.size() > kMaximumLink)
            return {};
        const QUrl given(attributeText(href).trimmed());
        const QUrl target = given.isRelative() ? base.resolved(given) : given;
        if (!target.isValid() || target.scheme() != u"https" || target.host().isEmpty() || !target.userInfo().isEmpty())
            return {};
        const QString address = target.toString(QUrl::FullyEncoded);
        return address.size() <= kMaximumLink ? address : QString();
    }

    // The attributes an allowed element keeps, written out; false when the
    // element is no use without one it lacks (a link without an address).
    bool keptAttributes(const QString &name, const QList<Attribute> &attributes, QString *written) const
    {
        if (name == u"a") {
            const QString address = link(attributes);
            if (address.isEmpty())
                return false;
            *written = QStringLiteral(" href") + quoted(address);
        }
        return true;
    }

    // The elements a table part's start ends, as the viewer reads it: a
    // cell ends the cell before it and whatever is open in it, a row the
    // row before it, a section whatever is open in the table.
    void closeWithinTable(QStringView name)
    {
        const qsizetype table = stack.constLast().table;
        const auto holds = [name](const Open &o) {
            if (!o.kept)
                return false;
            if (name == u"td" || name == u"th")
                return o.name == u"tr";
            return name == u"tr" && isSection(o.name);
        };
        while (stack.size() - 1 > table && !holds(stack.constLast()))
            pop();
    }

    void pop()
    {
        const Open o = stack.takeLast();
        --openByName[o.name];
        close(o);
    }

    // What is left of the innermost kept table is flattened: what is open
    // of it is closed, and its further rows and cells are left out, their
    // text staying.
    void flattenTable()
    {
        const qsizetype table = stack.constLast().table;
        for (qsizetype i = stack.size() - 1; i >= table; --i) {
            close(stack.at(i));
            stack[i].kept = false;
        }
        const Open base = table > 0 ? stack.at(table - 1) : Open{};
        for (qsizetype i = table; i < stack.size(); ++i) {
            Open &o = stack[i];
            o.depth = base.depth;
            o.tables = base.tables;
            o.inKeptTable = false;
            o.keptName = base.keptName;
            o.table = base.table;
        }
    }

    Grid &tableGrid() { return grids[size_t(stack.at(stack.constLast().table).grid)]; }

    // Takes grid places for the innermost kept table: false, with the rest
    // of the table flattened, when the page has no more.
    bool takeGridCells(qint64 places)
    {
        const qint64 cost = places * tableGrid().weight;
        if (gridCells + cost > kMaximumGridCells) {
            flattenTable();
            return false;
        }
        gridCells += cost;
        return true;
    }

    // A new row of the innermost kept table, if the page's grid has room.
    bool addRow()
    {
        Grid &grid = tableGrid();
        if (!takeGridCells(grid.columns))
            return false;
        ++grid.rows;
        grid.next = 0;
        return true;
    }

    // Places a cell in the current row of the innermost kept table, its
    // spans cut to what the grid has room for: its columns end at
    // kMaximumColumns where they can, and the rows it spans take no more
    // than kMaximumColumns columns in any row below. Writes the spans
    // kept; false, with the rest of the table flattened, when even a cell
    // of one column has no room.
    bool placeCell(const QList<Attribute> &attributes, QString *written)
    {
        Grid &grid = tableGrid();
        const int row = grid.rows - 1;
        int column = grid.next;
        while (column < int(grid.below.size()) && grid.below[size_t(column)].first > row)
            column += grid.below[size_t(column)].second;
        int columns = column < kMaximumColumns
                          ? std::min(span(attribute(attributes, u"colspan")), kMaximumColumns - column)
                          : 1;
        const int wanted = span(attribute(attributes, u"rowspan"));
        if (grid.spannedInto.size() < size_t(row + wanted))
            grid.spannedInto.resize(size_t(row + wanted));
        int rows = 1;
        while (rows < wanted && grid.spannedInto[size_t(row + rows)] + columns <= kMaximumColumns)
            ++rows;
        const auto wider = [&] { return qint64(grid.rows) * std::max(0, column + columns - grid.columns); };
        if (gridCells + wider() * grid.weight > kMaximumGridCells)
            columns = 1;
        if (!takeGridCells(wider()))
            return false;
        grid.columns = std::max(grid.columns, column + columns);
        if (grid.below.size() < size_t(grid.columns))
            grid.below.resize(size_t(grid.columns));
        for (int c = column; c < column + columns; ++c)
            grid.below[size_t(c)] = {row + rows, columns};
        for (int r = row + 1; r < row + rows; ++r)
            grid.spannedInto[size_t(r)] += columns;
        grid.next = column + columns;
        if (columns > 1)
            *written += QStringLiteral(" colspan") + quoted(QString::number(columns));
        if (rows > 1)
            *written += QStringLiteral(" rowspan") + quoted(QString::number(rows));
        return true;
    }

    void title(QStringView raw)
    {
        if (titled)
            return;
        titled = true;
        out += QStringLiteral("<title>");
        write(raw.left(kMaximumTitle), false);
        out += QStringLiteral("</title>");
    }

    void start(const QString &name, const QList<Attribute> &attributes, bool selfClosing)
    {
        if (dropsWhole(name)) {
            rawText(name);
            return;
        }
        if (name == u"title") {
            title(rawText(name));
            return;
        }
        QString written;
        bool keep = isAllowed(name) && keptAttributes(name, attributes, &written) &&
                    (elements < kMaximumElements || isTablePart(name));
        const bool table = name == u"table";
        const bool cell = name == u"td" || name == u"th";
        if (isTablePart(name)) {
            keep = keep && !stack.isEmpty() && stack.constLast().inKeptTable;
            if (keep) {
                closeWithinTable(name);
                // A cell in a full row begins the next row.
                if (cell && stack.constLast().kept && stack.constLast().cells >= kMaximumCells)
                    pop();
                // A table part past the limits flattens the rest of its
                // table: the text of its cells stays.
                const bool newRow = cell && !(stack.constLast().kept && stack.constLast().name == u"tr");
                if (elements + (newRow ? 1 : 0) >= kMaximumElements ||
                    stack.constLast().depth + (newRow ? 1 : 0) >= kMaximumDepth) {
                    flattenTable();
                    keep = false;
                }
            }
        } else if (!stack.isEmpty() && holdsNoText(stack.constLast().keptName)) {
            keep = false;
        }
        keep = keep && (stack.isEmpty() || stack.constLast().depth < kMaximumDepth);
        if (table)
            keep = keep && (stack.isEmpty() || stack.constLast().tables < kMaximumTableDepth);
        // A cell outside a row begins one.
        if (keep && cell && !(stack.constLast().kept && stack.constLast().name == u"tr")) {
            keep = addRow();
            if (keep) {
                ++elements;
                out += QStringLiteral("<tr>");
                push(QStringLiteral("tr"), true);
            }
        } else if (keep && name == u"tr") {
            keep = addRow();
        }
        if (keep && cell) {
            ++stack.last().cells;
            keep = placeCell(attributes, &written);
        }
        if (keep) {
            ++elements;
            out += u'<' + name + written + u'>';
        }
        if (isVoid(name))
            return;
        if (selfClosing) {
            if (keep)
                out += QStringLiteral("</") + name + u'>';
            return;
        }
        push(name, keep);
    }

    void push(const QString &name, bool keep)
    {
        const Open outer = stack.isEmpty() ? Open{} : stack.constLast();
        const bool table = name == u"table";
        Open o{name,
               keep,
               outer.depth + (keep ? 1 : 0),
               outer.tables + (keep && table ? 1 : 0),
               table ? keep : outer.inKeptTable,
               0,
               keep ? name : outer.keptName,
               keep && table ? int(stack.size()) : outer.table,
               -1};
        if (keep && table) {
            o.grid = int(grids.size());
            grids.push_back({});
            // A table inside a cell is laid out again for each way its
            // outer table tries its columns.
            if (outer.table >= 0)
                grids.back().weight = 2 * grids[size_t(stack.at(outer.table).grid)].weight;
        }
        stack.append(o);
        ++openByName[name];
    }

    // Closes the innermost open element of that name and every one inside
    // it; an end tag of nothing open is left out.
    void end(const QString &name)
    {
        if (openByName.value(name) == 0)
            return;
        while (!stack.isEmpty()) {
            const Open o = stack.takeLast();
            --openByName[o.name];
            close(o);
            if (o.name == name)
                return;
        }
    }

    void close(const Open &o)
    {
        if (o.kept)
            out += QStringLiteral("</") + o.name + u'>';
    }

    std::vector<Grid> grids;
    // The grid places of the page's tables, weighted.
    qint64 gridCells = 0;
    const QString &in;
    const QUrl base;
    qsizetype at = 0;
    QString out;
    QList<Open> stack;
    QHash<QString, int> openByName;
    int elements = 0;
    bool titled = false;
    // The word under way: its code points, those of its last character,
    // the last of them, and the regional indicators it ends with.
    int word = 0;
    int cluster = 0;
    char32_t last = u' ';
    int indicators = 0;
};

} // namespace

QString safePage(const QString &html, const QUrl &base)
{
    return Rebuilder(html, base).run();
}

} // namespace updatewin
