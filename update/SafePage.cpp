#include "SafePage.h"

#include <QHash>
#include <QList>

#include <algorithm>

namespace updatewin {

namespace {

bool isVoid(const QString &name)
{
    static const QStringList names{QStringLiteral("br"),   QStringLiteral("hr"),    QStringLiteral("img"),
                                   QStringLiteral("meta"), QStringLiteral("link"),  QStringLiteral("input"),
                                   QStringLiteral("col"),  QStringLiteral("area"),  QStringLiteral("base"),
                                   QStringLiteral("wbr"),  QStringLiteral("param"), QStringLiteral("source"),
                                   QStringLiteral("embed")};
    return names.contains(name);
}

// Parts of a table, kept only inside a table that is kept.
bool isTablePart(const QString &name)
{
    static const QStringList names{QStringLiteral("tr"),    QStringLiteral("td"),    QStringLiteral("th"),
                                   QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot"),
                                   QStringLiteral("caption"), QStringLiteral("col"), QStringLiteral("colgroup")};
    return names.contains(name);
}

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':' || c == u'.';
}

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
};

// Parts of a table that hold cells, never text.
bool holdsNoText(const QString &name)
{
    static const QStringList names{QStringLiteral("table"), QStringLiteral("tr"),    QStringLiteral("thead"),
                                   QStringLiteral("tbody"), QStringLiteral("tfoot"), QStringLiteral("colgroup")};
    return names.contains(name);
}

class Rebuilder {
public:
    explicit Rebuilder(const QString &html) : in(html) {}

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
    // Text as it stands, with a break opportunity in an over-long word; an
    // entity counts as one character and is never split.
    void text(QStringView t)
    {
        if (!stack.isEmpty() && holdsNoText(stack.constLast().keptName))
            return;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const QChar c = t.at(i);
            if (c.isSpace() || c == QChar(0x200B)) {
                word = 0;
            } else if (++word > kMaximumWord) {
                out += QChar(0x200B);
                word = 1;
            }
            if (c == u'&') {
                const qsizetype semicolon = t.indexOf(u';', i);
                if (semicolon > i && semicolon - i <= 32) {
                    out += t.mid(i, semicolon - i + 1);
                    i = semicolon;
                    continue;
                }
            }
            out += c;
        }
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
            out += QStringLiteral("&lt;");
            ++at;
            return;
        }
        const qsizetype nameStart = p;
        while (p < in.size() && isNameChar(in.at(p)))
            ++p;
        const QString name = in.mid(nameStart, p - nameStart).toLower();
        QString attributes;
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
            while (p < in.size() && !in.at(p).isSpace() && in.at(p) != u'=' && in.at(p) != u'>' &&
                   in.at(p) != u'/')
                ++p;
            const QString attr = in.mid(attrStart, p - attrStart).toLower();
            if (attr.isEmpty()) {
                ++p;
                continue;
            }
            while (p < in.size() && in.at(p).isSpace())
                ++p;
            QString value;
            bool hasValue = false;
            if (p < in.size() && in.at(p) == u'=') {
                ++p;
                while (p < in.size() && in.at(p).isSpace())
                    ++p;
                hasValue = true;
                if (p < in.size() && (in.at(p) == u'"' || in.at(p) == u'\'')) {
                    const QChar quote = in.at(p);
                    const qsizetype end = in.indexOf(quote, p + 1);
                    if (end < 0) {
                        at = in.size();
                        return;
                    }
                    value = in.mid(p + 1, end - p - 1);
                    p = end + 1;
                } else {
                    const qsizetype valueStart = p;
                    while (p < in.size() && !in.at(p).isSpace() && in.at(p) != u'>')
                        ++p;
                    value = in.mid(valueStart, p - valueStart);
                }
            }
            selfClosing = false;
            if (!isNameStart(attr.at(0)) ||
                !std::all_of(attr.begin(), attr.end(), [](QChar ch) { return isNameChar(ch); }))
                continue;
            attributes += u' ' + attr;
            if ((attr == u"colspan" || attr == u"rowspan") && hasValue)
                value = QString::number(std::clamp(value.trimmed().toInt(), 1, kMaximumCells));
            if (hasValue) {
                value.replace(u'"', QStringLiteral("&quot;"));
                value.replace(u'<', QStringLiteral("&lt;"));
                attributes += QStringLiteral("=\"") + value + u'"';
            }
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

    // The raw text of a script or style element, up to its end tag.
    QStringView rawText(const QString &name)
    {
        const qsizetype end = in.indexOf(QStringLiteral("</") + name, at, Qt::CaseInsensitive);
        const QStringView text = QStringView(in).mid(at, (end < 0 ? in.size() : end) - at);
        at = end < 0 ? in.size() : end;
        if (end >= 0)
            skipPast(u'>');
        return text;
    }

    void start(const QString &name, const QString &attributes, bool selfClosing)
    {
        if (name == u"script") {
            rawText(name);
            return;
        }
        if (name == u"style") {
            const QStringView css = rawText(name);
            if (styleChars + css.size() <= kMaximumStyleChars && !css.contains(u'<')) {
                styleChars += css.size();
                out += QStringLiteral("<style>");
                out += css;
                out += QStringLiteral("</style>");
            }
            return;
        }
        const Open outer = stack.isEmpty() ? Open{} : stack.constLast();
        const bool table = name == u"table";
        bool keep = elements < kMaximumElements && outer.depth < kMaximumDepth;
        if (table)
            keep = keep && outer.tables < kMaximumTableDepth;
        else if (isTablePart(name))
            keep = keep && outer.inKeptTable;
        const bool cell = name == u"td" || name == u"th";
        if (cell && keep && !stack.isEmpty())
            keep = ++stack.last().cells <= kMaximumCells;
        if (keep) {
            ++elements;
            out += u'<' + name + attributes + u'>';
        }
        if (isVoid(name) || selfClosing)
            return;
        stack.append({name, keep, outer.depth + (keep ? 1 : 0), outer.tables + (keep && table ? 1 : 0),
                      table ? keep : outer.inKeptTable, 0, keep ? name : outer.keptName});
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

    const QString &in;
    qsizetype at = 0;
    QString out;
    QList<Open> stack;
    QHash<QString, int> openByName;
    int elements = 0;
    qsizetype styleChars = 0;
    int word = 0;
};

} // namespace

QString safePage(const QString &html)
{
    return Rebuilder(html).run();
}

} // namespace updatewin
