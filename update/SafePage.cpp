#include "SafePage.h"

#include <QHash>
#include <QList>
#include <QTextBoundaryFinder>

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

// Elements that stand on lines of their own, as a browser lays them out:
// left out (the allowed ones past a limit, the others always), each still
// ends the line before its text and the line of its text.
bool endsLineLeftOut(QStringView name)
{
    return isOneOf(name, {u"p",       u"h1",         u"h2",       u"h3",         u"h4",      u"h5",      u"h6",
                          u"ul",      u"ol",         u"li",       u"br",         u"table",   u"div",     u"section",
                          u"article", u"header",     u"footer",   u"main",       u"nav",     u"aside",   u"address",
                          u"hgroup",  u"blockquote", u"figure",   u"figcaption", u"details", u"summary", u"dialog",
                          u"dl",      u"dt",         u"dd",       u"menu",       u"dir",     u"hr",      u"pre",
                          u"listing", u"center",     u"fieldset", u"legend",     u"form",    u"caption"});
}

// Elements whose text keeps its line breaks, as a browser shows it.
bool keepsLineBreaks(QStringView name)
{
    return isOneOf(name, {u"pre", u"listing"});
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
constexpr char32_t kLineSeparator = 0x2028;
constexpr char32_t kParagraphSeparator = 0x2029;
constexpr char32_t kZeroWidthSpace = 0x200B;
constexpr char32_t kZeroWidthJoiner = 0x200D;

// The longest name of a named reference looked at, and the most digits of a
// numeric one: a reference is read in a bounded number of steps.
constexpr qsizetype kMaximumReferenceName = 32;
constexpr qsizetype kMaximumReferenceDigits = 8;

// The line and paragraph separators, which end a line wherever they stand
// (the viewer makes a paragraph of its own after each paragraph separator).
bool isSeparator(char32_t c)
{
    return c == kLineSeparator || c == kParagraphSeparator;
}

// White space as the page's markup has it, collapsed to one space.
bool isMarkupSpace(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Where a line may break: at a space of those that break a line, and at a
// line or paragraph separator.
bool breaksLine(char32_t c)
{
    if (isMarkupSpace(c) || c == kZeroWidthSpace || isSeparator(c))
        return true;
    if (c == 0x00A0 || c == 0x2007 || c == 0x202F)
        return false;
    return QChar::category(c) == QChar::Separator_Space;
}

// The characters a word is made of: letters, marks, digits, joiners and
// other format characters, and symbols such as emoji; spaces, punctuation
// and the signs of mathematics and money end a word.
bool isWordCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
        return false;
    default:
        return true;
    }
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

// What a character adds to the viewer's runs of text: its direction (1
// left to right, 2 right to left, 3 a European number, 4 an Arabic one) and
// its script, each 0 when it takes those of the text around it. The viewer
// shapes and measures a run at a time, so a run costs far more than a
// character.
std::pair<int, int> runOf(char32_t c)
{
    int direction = 0;
    switch (QChar::direction(c)) {
    case QChar::DirL:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI:
        direction = 1;
        break;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        direction = 2;
        break;
    case QChar::DirEN:
        direction = 3;
        break;
    case QChar::DirAN:
        direction = 4;
        break;
    default:
        break;
    }
    const QChar::Script script = QChar::script(c);
    const bool ownScript = script != QChar::Script_Common && script != QChar::Script_Inherited &&
                           script != QChar::Script_Unknown;
    return {direction, ownScript ? int(script) : 0};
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

// The named character references the viewer reads, by name.
constexpr std::pair<const char16_t *, char16_t> kNamedReferences[] = {
    {u"AElig", 0xC6},     {u"Aacute", 0xC1},   {u"Acirc", 0xC2},    {u"Agrave", 0xC0},   {u"Alpha", 0x391},
    {u"Aring", 0xC5},     {u"Atilde", 0xC3},   {u"Auml", 0xC4},     {u"Beta", 0x392},    {u"Ccedil", 0xC7},
    {u"Chi", 0x3A7},      {u"Dagger", 0x2021}, {u"Delta", 0x394},   {u"ETH", 0xD0},      {u"Eacute", 0xC9},
    {u"Ecirc", 0xCA},     {u"Egrave", 0xC8},   {u"Epsilon", 0x395}, {u"Eta", 0x397},     {u"Euml", 0xCB},
    {u"Gamma", 0x393},    {u"Iacute", 0xCD},   {u"Icirc", 0xCE},    {u"Igrave", 0xCC},   {u"Iota", 0x399},
    {u"Iuml", 0xCF},      {u"Kappa", 0x39A},   {u"Lambda", 0x39B},  {u"Mu", 0x39C},      {u"Ntilde", 0xD1},
    {u"Nu", 0x39D},       {u"OElig", 0x152},   {u"Oacute", 0xD3},   {u"Ocirc", 0xD4},    {u"Ograve", 0xD2},
    {u"Omega", 0x3A9},    {u"Omicron", 0x39F}, {u"Oslash", 0xD8},   {u"Otilde", 0xD5},   {u"Ouml", 0xD6},
    {u"Phi", 0x3A6},      {u"Pi", 0x3A0},      {u"Prime", 0x2033},  {u"Psi", 0x3A8},     {u"Rho", 0x3A1},
    {u"Scaron", 0x160},   {u"Sigma", 0x3A3},   {u"THORN", 0xDE},    {u"Tau", 0x3A4},     {u"Theta", 0x398},
    {u"Uacute", 0xDA},    {u"Ucirc", 0xDB},    {u"Ugrave", 0xD9},   {u"Upsilon", 0x3A5}, {u"Uuml", 0xDC},
    {u"Xi", 0x39E},       {u"Yacute", 0xDD},   {u"Yuml", 0x178},    {u"Zeta", 0x396},    {u"aacute", 0xE1},
    {u"acirc", 0xE2},     {u"acute", 0xB4},    {u"aelig", 0xE6},    {u"agrave", 0xE0},   {u"alefsym", 0x2135},
    {u"alpha", 0x3B1},    {u"amp", 0x26},      {u"and", 0x2227},    {u"ang", 0x2220},    {u"apos", 0x27},
    {u"aring", 0xE5},     {u"asymp", 0x2248},  {u"atilde", 0xE3},   {u"auml", 0xE4},     {u"bdquo", 0x201E},
    {u"beta", 0x3B2},     {u"brvbar", 0xA6},   {u"bull", 0x2022},   {u"cap", 0x2229},    {u"ccedil", 0xE7},
    {u"cedil", 0xB8},     {u"cent", 0xA2},     {u"chi", 0x3C7},     {u"circ", 0x2C6},    {u"clubs", 0x2663},
    {u"cong", 0x2245},    {u"copy", 0xA9},     {u"crarr", 0x21B5},  {u"cup", 0x222A},    {u"curren", 0xA4},
    {u"dArr", 0x21D3},    {u"dagger", 0x2020}, {u"darr", 0x2193},   {u"deg", 0xB0},      {u"delta", 0x3B4},
    {u"diams", 0x2666},   {u"divide", 0xF7},   {u"eacute", 0xE9},   {u"ecirc", 0xEA},    {u"egrave", 0xE8},
    {u"empty", 0x2205},   {u"emsp", 0x2003},   {u"ensp", 0x2002},   {u"epsilon", 0x3B5}, {u"equiv", 0x2261},
    {u"eta", 0x3B7},      {u"eth", 0xF0},      {u"euml", 0xEB},     {u"euro", 0x20AC},   {u"exist", 0x2203},
    {u"fnof", 0x192},     {u"forall", 0x2200}, {u"frac12", 0xBD},   {u"frac14", 0xBC},   {u"frac34", 0xBE},
    {u"frasl", 0x2044},   {u"gamma", 0x3B3},   {u"ge", 0x2265},     {u"gt", 0x3E},       {u"hArr", 0x21D4},
    {u"harr", 0x2194},    {u"hearts", 0x2665}, {u"hellip", 0x2026}, {u"iacute", 0xED},   {u"icirc", 0xEE},
    {u"iexcl", 0xA1},     {u"igrave", 0xEC},   {u"image", 0x2111},  {u"infin", 0x221E},  {u"int", 0x222B},
    {u"iota", 0x3B9},     {u"iquest", 0xBF},   {u"isin", 0x2208},   {u"iuml", 0xEF},     {u"kappa", 0x3BA},
    {u"lArr", 0x21D0},    {u"lambda", 0x3BB},  {u"lang", 0x2329},   {u"laquo", 0xAB},    {u"larr", 0x2190},
    {u"lceil", 0x2308},   {u"ldquo", 0x201C},  {u"le", 0x2264},     {u"lfloor", 0x230A}, {u"lowast", 0x2217},
    {u"loz", 0x25CA},     {u"lrm", 0x200E},    {u"lsaquo", 0x2039}, {u"lsquo", 0x2018},  {u"lt", 0x3C},
    {u"macr", 0xAF},      {u"mdash", 0x2014},  {u"micro", 0xB5},    {u"middot", 0xB7},   {u"minus", 0x2212},
    {u"mu", 0x3BC},       {u"nabla", 0x2207},  {u"nbsp", 0xA0},     {u"ndash", 0x2013},  {u"ne", 0x2260},
    {u"ni", 0x220B},      {u"not", 0xAC},      {u"notin", 0x2209},  {u"nsub", 0x2284},   {u"ntilde", 0xF1},
    {u"nu", 0x3BD},       {u"oacute", 0xF3},   {u"ocirc", 0xF4},    {u"oelig", 0x153},   {u"ograve", 0xF2},
    {u"oline", 0x203E},   {u"omega", 0x3C9},   {u"omicron", 0x3BF}, {u"oplus", 0x2295},  {u"or", 0x2228},
    {u"ordf", 0xAA},      {u"ordm", 0xBA},     {u"oslash", 0xF8},   {u"otilde", 0xF5},   {u"otimes", 0x2297},
    {u"ouml", 0xF6},      {u"para", 0xB6},     {u"part", 0x2202},   {u"permil", 0x2030}, {u"perp", 0x22A5},
    {u"phi", 0x3C6},      {u"pi", 0x3C0},      {u"piv", 0x3D6},     {u"plusmn", 0xB1},   {u"pound", 0xA3},
    {u"prime", 0x2032},   {u"prod", 0x220F},   {u"prop", 0x221D},   {u"psi", 0x3C8},     {u"quot", 0x22},
    {u"rArr", 0x21D2},    {u"radic", 0x221A},  {u"rang", 0x232A},   {u"raquo", 0xBB},    {u"rarr", 0x2192},
    {u"rceil", 0x2309},   {u"rdquo", 0x201D},  {u"real", 0x211C},   {u"reg", 0xAE},      {u"rfloor", 0x230B},
    {u"rho", 0x3C1},      {u"rlm", 0x200F},    {u"rsaquo", 0x203A}, {u"rsquo", 0x2019},  {u"sbquo", 0x201A},
    {u"scaron", 0x161},   {u"sdot", 0x22C5},   {u"sect", 0xA7},     {u"shy", 0xAD},      {u"sigma", 0x3C3},
    {u"sigmaf", 0x3C2},   {u"sim", 0x223C},    {u"spades", 0x2660}, {u"sub", 0x2282},    {u"sube", 0x2286},
    {u"sum", 0x2211},     {u"sup", 0x2283},    {u"sup1", 0xB9},     {u"sup2", 0xB2},     {u"sup3", 0xB3},
    {u"supe", 0x2287},    {u"szlig", 0xDF},    {u"tau", 0x3C4},     {u"there4", 0x2234}, {u"theta", 0x3B8},
    {u"thetasym", 0x3D1}, {u"thinsp", 0x2009}, {u"thorn", 0xFE},    {u"tilde", 0x2DC},   {u"times", 0xD7},
    {u"trade", 0x2122},   {u"uArr", 0x21D1},   {u"uacute", 0xFA},   {u"uarr", 0x2191},   {u"ucirc", 0xFB},
    {u"ugrave", 0xF9},    {u"uml", 0xA8},      {u"upsih", 0x3D2},   {u"upsilon", 0x3C5}, {u"uuml", 0xFC},
    {u"weierp", 0x2118},  {u"xi", 0x3BE},      {u"yacute", 0xFD},   {u"yen", 0xA5},      {u"yuml", 0xFF},
    {u"zeta", 0x3B6},     {u"zwj", 0x200D},    {u"zwnj", 0x200C},
};

// A named character reference at the start of `t` ("&name;"): its
// character, and how long it is; 0 when there is none the viewer knows.
qsizetype namedReference(QStringView t, char32_t *code)
{
    if (t.size() < 3 || t.at(0) != u'&' || !isNameStart(t.at(1)))
        return 0;
    qsizetype i = 2;
    while (i < t.size() && i - 1 < kMaximumReferenceName && (isNameStart(t.at(i)) || isAsciiDigit(t.at(i))))
        ++i;
    if (i >= t.size() || t.at(i) != u';')
        return 0;
    const QStringView name = t.mid(1, i - 1);
    const auto found = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), name,
                                        [](const auto &entry, QStringView n) { return QStringView(entry.first) < n; });
    if (found == std::end(kNamedReferences) || QStringView(found->first) != name)
        return 0;
    *code = found->second;
    return i + 1;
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
    // The face its text is drawn in (see faceWith).
    int face = 0;
};

// The face of the viewer's font that text inside a kept element is drawn
// in, from the face of the text around it: bold (b, strong, th and the
// headings), italic (i, em), and a heading's size, each a bit field.
int faceWith(int outer, QStringView name)
{
    constexpr int bold = 1, italic = 2, sizes = 4;
    if (isOneOf(name, {u"b", u"strong", u"th"}))
        return outer | bold;
    if (isOneOf(name, {u"i", u"em"}))
        return outer | italic;
    if (name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'6')
        return (outer & (bold | italic)) | bold | sizes * (name.at(1).unicode() - u'0');
    return outer;
}

class Rebuilder {
public:
    Rebuilder(const QString &html, const QUrl &base) : in(html), base(base) {}

    SafePageText run()
    {
        out.reserve(in.size() + 64);
        lines.reserve(in.size() / 2);
        while (at < in.size() && !cut) {
            const qsizetype lt = in.indexOf(u'<', at);
            text(QStringView(in).mid(at, (lt < 0 ? in.size() : lt) - at));
            if (lt < 0 || cut)
                break;
            at = lt;
            tag();
        }
        for (qsizetype i = stack.size() - 1; i >= 0; --i)
            close(stack.at(i));
        if (cut) {
            const QString rest = QStringLiteral("Dalsza część strony nie jest pokazana: jest zbyt złożona.");
            out += QStringLiteral("<p><i>") + rest + QStringLiteral("</i></p>");
            endLine();
            lines += rest;
        }
        while (lines.endsWith(u'\n'))
            lines.chop(1);
        return {out, lines};
    }

private:
    // The page's text, written afresh (see the header), with a break
    // opportunity in an over-long word.
    void text(QStringView t)
    {
        if (!stack.isEmpty() && holdsNoText(stack.constLast().keptName))
            return;
        // A line break right after a pre's start tag is no part of its text.
        if (preStarts) {
            preStarts = false;
            if (t.startsWith(u"\r\n"))
                t = t.mid(2);
            else if (t.startsWith(u'\n') || t.startsWith(u'\r'))
                t = t.mid(1);
        }
        write(t, true);
    }

    // Writes text character by character, references read; with `breaks`,
    // counts the characters of each word and lets an over-long one break.
    void write(QStringView t, bool breaks)
    {
        points.clear();
        const bool keepBreaks = breaks && (openByName.value(QStringLiteral("pre")) > 0 ||
                                           openByName.value(QStringLiteral("listing")) > 0);
        for (qsizetype i = 0; i < t.size();) {
            const QChar c = t.at(i);
            char32_t code = c.unicode();
            qsizetype n = 1;
            if (c == u'&') {
                const QStringView rest = t.mid(i);
                if (const qsizetype reference = numericReference(rest, &code))
                    n = reference;
                else if (const qsizetype named = namedReference(rest, &code))
                    n = named;
            } else if (c.isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate()) {
                code = QChar::surrogateToUcs4(c, t.at(i + 1));
                n = 2;
            } else if (c.isSurrogate()) {
                code = kReplacement;
            }
            i += n;
            // Inside a pre, a line break of the text (CR LF, LF or a lone CR)
            // is a line separator, written once text follows it in the pre:
            // one before the pre's end, or before an element that ends the
            // line anyway, adds no empty line.
            if (keepBreaks && (code == u'\n' || code == u'\r')) {
                if (code == u'\n' || i >= t.size() || t.at(i) != u'\n')
                    ++preBreaks;
                continue;
            }
            if (isLeftOut(code))
                continue;
            if (keepBreaks && !isMarkupSpace(code))
                for (; preBreaks > 0; --preBreaks)
                    points.push_back(kLineSeparator);
            points.push_back(breaks ? withinScripts(code) : code);
        }
        if (!breaks) {
            for (const char32_t code : points)
                put(isSeparator(code) ? U' ' : code);
            return;
        }
        // Where the characters begin as the viewer finds them, read after
        // what there is of the current one.
        QString read = cluster;
        for (const char32_t code : points)
            appendCode(read, code);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, read);
        qsizetype at = cluster.size();
        for (const char32_t code : points) {
            characters.setPosition(at);
            at += QChar::requiresSurrogates(code) ? 2 : 1;
            const bool begins = characters.isAtBoundary();
            if (lineEndDue && !isMarkupSpace(code)) {
                lineEndDue = false;
                separator();
            }
            if (count(code, begins)) {
                if (isSeparator(code)) {
                    separator();
                } else {
                    put(code);
                    textInLine = textInLine || !isMarkupSpace(code);
                }
                addToLines(code, clusterPoints == 1);
            } else if (cut) {
                return;
            }
        }
    }

    static void appendCode(QString &text, char32_t code)
    {
        if (QChar::requiresSurrogates(code)) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(char16_t(code));
        }
    }

    void put(char32_t code)
    {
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
            appendCode(out, code);
        }
    }

    // Counts one more code point, `begins` when a character begins with it.
    // A zero-width space goes in before a character, never inside one:
    // - inside a word, once it is kMaximumWord code points long;
    // - between words (before a word's first character), once the text
    //   since the last place a line may break is that long, and before any
    //   character once it is twice that long (text of words too short to
    //   break, strung together by punctuation or by tags).
    // A character already kMaximumCluster code points long takes no more: a
    // further mark or joiner is left out (false), and anything else that
    // would join it begins a character of its own after a zero-width space.
    bool count(char32_t code, bool begins)
    {
        if (!begins && clusterPoints >= kMaximumCluster) {
            if (joinsPrevious(code))
                return false;
            breakHere();
            begins = true;
        } else if (begins) {
            const bool wordCharacter = isWordCharacter(code);
            if (wordCharacter ? word >= kMaximumWord || (word == 0 && unbroken >= kMaximumWord)
                              : unbroken >= 2 * kMaximumWord)
                breakHere();
        }
        const bool inTable = !stack.isEmpty() && stack.constLast().tables > 0;
        if (begins && beginsRun(code)) {
            if (runs >= kMaximumRuns)
                breakHere();
            ++runs;
            ++lineRuns;
            pageRuns += inTable ? 2 : 1;
            if (pageRuns > kMaximumPageRuns) {
                cut = true;
                return false;
            }
        }
        if (begins && inTable && ++tableText > kMaximumTableText)
            flattenTable();
        if (begins) {
            cluster.clear();
            clusterPoints = 0;
        }
        appendCode(cluster, code);
        ++clusterPoints;
        if (breaksLine(code)) {
            word = 0;
            unbroken = 0;
            runs = 0;
        } else {
            word = begins && !isWordCharacter(code) ? 0 : word + 1;
            ++unbroken;
        }
        return true;
    }

    // A line or paragraph separator ends the line as a line break of its
    // own, which counts as an element; past kMaximumElements, as a space.
    // Never a paragraph of its own: each one in a list would be an item.
    void separator()
    {
        if (elements < kMaximumElements) {
            ++elements;
            out += QStringLiteral("<br>");
            textInLine = false;
        } else {
            out += u' ';
        }
    }

    // An element that stands on a line of its own, left out: the text
    // before it and the text in or after it stay on lines of their own, as
    // a line break within kMaximumElements, past it as a space. Only after
    // text of the line (a line break left out, always), never where no
    // text may stand.
    void lineEndLeftOut(QStringView name)
    {
        if (endsLineLeftOut(name))
            preBreaks = 0;
        if (!endsLineLeftOut(name) || (!textInLine && name != u"br") ||
            (!stack.isEmpty() && holdsNoText(stack.constLast().keptName)))
            return;
        // A line break stands where it is; any other element's line ends
        // once text follows, so that the page never ends in an empty line.
        if (name == u"br")
            separator();
        else
            lineEndDue = true;
        textInLine = false;
        word = 0;
        unbroken = 0;
        runs = 0;
        endLine();
    }

    // The page's text as plain lines: white space collapsed as the viewer
    // collapses it, a line ended at each element that is no part of a line
    // and at each separator. The viewer lays out a paragraph in a time that
    // grows faster than its length when its text changes direction or
    // script often, or has few places to break, so a line ends too at the
    // first place it may break once it holds kMaximumLineLength code points
    // or kMaximumRuns runs, and before the next character (never inside
    // one, `begins` saying where one begins) once it holds twice that many
    // code points.
    void addToLines(char32_t code, bool begins)
    {
        if (isSeparator(code)) {
            endLine();
        } else if (isMarkupSpace(code) || code == kZeroWidthSpace) {
            if (lineLength >= kMaximumLineLength || lineRuns >= kMaximumRuns)
                endLine();
            else if (code == kZeroWidthSpace)
                addLetterToLines(code);
            else
                spaceInLine = lineLength > 0;
        } else {
            if (begins && lineLength >= 2 * kMaximumLineLength)
                endLine();
            addLetterToLines(code);
        }
    }

    void addLetterToLines(char32_t code)
    {
        if (spaceInLine) {
            lines += u' ';
            ++lineLength;
        }
        spaceInLine = false;
        appendCode(lines, code);
        ++lineLength;
    }

    void endLine()
    {
        spaceInLine = false;
        if (lineLength > 0)
            lines += u'\n';
        lineLength = 0;
        lineRuns = 0;
    }

    // The character, or the replacement sign for a letter past the
    // page's scripts: the viewer finds a font for each script of the page
    // in each face it is drawn in, the first time on each thread, looking
    // through the fonts installed one by one when its own font lacks the
    // script; that costs the UI thread far more than the layout does. So a
    // page may use at most kMaximumScripts scripts besides Latin, and at
    // most kMaximumScriptFaces of their script and face pairs; Latin and the
    // characters of no script of their own (the digits 0-9, punctuation,
    // spaces, symbols and marks that scripts share) are always kept, and so
    // are the letters of a script and face met before. A digit, sign or
    // mark of one script (an Arabic-Indic digit) sends the viewer to that
    // script's fonts as a letter does, so it counts as one. A character of no script known (unassigned, or
    // for private use) matches no font: it is replaced too.
    char32_t withinScripts(char32_t code)
    {
        const QChar::Script script = QChar::script(code);
        if (script == QChar::Script_Latin || script == QChar::Script_Common || script == QChar::Script_Inherited)
            return code;
        if (script == QChar::Script_Unknown)
            return kReplacement;
        const int face = stack.isEmpty() ? 0 : stack.constLast().face;
        const std::pair<int, int> pair{int(script), face};
        if (std::find(scriptFaces.begin(), scriptFaces.end(), pair) != scriptFaces.end())
            return code;
        const bool known = std::find(scripts.begin(), scripts.end(), int(script)) != scripts.end();
        if ((!known && scripts.size() >= size_t(kMaximumScripts)) || scriptFaces.size() >= size_t(kMaximumScriptFaces))
            return kReplacement;
        if (!known)
            scripts.push_back(int(script));
        scriptFaces.push_back(pair);
        return code;
    }

    void breakHere()
    {
        out += QChar(char16_t(kZeroWidthSpace));
        addToLines(kZeroWidthSpace, true);
        word = 0;
        unbroken = 0;
        runs = 0;
    }

    // Whether the character begins a run of the viewer's: its script
    // differs from the text's before it, or the level it is laid out at
    // (left to right, right to left, or a number's own: a European number
    // in right-to-left text, an Arabic number anywhere).
    bool beginsRun(char32_t code)
    {
        const auto [direction, script] = runOf(code);
        bool begins = script != 0 && script != runScript;
        if (script != 0)
            runScript = script;
        int level = 0;
        switch (direction) {
        case 1:
        case 2:
            level = runStrong = direction;
            break;
        case 3:
            level = runStrong == 2 ? 3 : runStrong;
            break;
        case 4:
            level = 3;
            break;
        default:
            return begins;
        }
        begins = begins || level != runLevel;
        runLevel = level;
        return begins;
    }

    void tag()
    {
        preStarts = false;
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
        // A word ends with its element.
        word = 0;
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
            // Its address is shown as its tooltip, whatever its text says.
            *written = QStringLiteral(" href") + quoted(address) + QStringLiteral(" title") + quoted(address);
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
            o.face = base.face;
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
            keep = keep && (stack.isEmpty() || stack.constLast().tables < kMaximumTableDepth) &&
                   tableText < kMaximumTableText;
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
            endsLine(name);
        } else {
            lineEndLeftOut(name);
        }
        // The text of a cell left out stays apart from the cell's before it.
        if (cell && !keep && unbroken > 0)
            text(u" ");
        if (isVoid(name))
            return;
        if (selfClosing) {
            if (keep)
                out += QStringLiteral("</") + name + u'>';
            return;
        }
        push(name, keep);
        preStarts = keepsLineBreaks(name);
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
               -1,
               keep ? faceWith(outer.face, name) : outer.face};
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
            if (!o.kept)
                lineEndLeftOut(o.name);
            if (o.name == name)
                return;
        }
    }

    void close(const Open &o)
    {
        if (o.kept) {
            out += QStringLiteral("</") + o.name + u'>';
            endsLine(o.name);
        }
    }

    // A kept element that is no part of a line ends the line before it.
    void endsLine(QStringView name)
    {
        if (!isOneOf(name, {u"b", u"strong", u"i", u"em", u"a"})) {
            preBreaks = 0;
            lineEndDue = false;
            unbroken = 0;
            runs = 0;
            textInLine = false;
            endLine();
        }
    }

    std::vector<Grid> grids;
    // The grid places of the page's tables, weighted.
    qint64 gridCells = 0;
    const QString &in;
    const QUrl base;
    qsizetype at = 0;
    QString out;
    // The page's text as plain lines, and whether a space is due before the
    // next character of a line.
    QString lines;
    bool spaceInLine = false;
    QList<Open> stack;
    QHash<QString, int> openByName;
    int elements = 0;
    // Whether text stands in the page's line under way since the last
    // element or break that ended a line.
    bool textInLine = false;
    bool titled = false;
    // Whether the text that comes next follows a pre's start tag at once,
    // and the line breaks of a pre's text not yet written.
    bool preStarts = false;
    int preBreaks = 0;
    // Whether the line of a block element left out ends before the next
    // text (see lineEndLeftOut).
    bool lineEndDue = false;
    // The code points of the word under way.
    int word = 0;
    // The code points since the last place a line may break.
    int unbroken = 0;
    // The runs begun since the last place a line may break, and in the
    // whole page (twice in a table), with the run under way: the direction
    // of its last letter, its level and its script.
    int runs = 0;
    qint64 pageRuns = 0;
    int runStrong = 0;
    int runLevel = 0;
    int runScript = 0;
    // Whether the page's runs ran out: the rest of the page is left out,
    // and a line at its end says so.
    bool cut = false;
    // The characters of text in tables.
    qint64 tableText = 0;
    // The scripts besides Latin the page's letters use, and the pairs of
    // such a script and a face its letters are drawn in.
    std::vector<int> scripts;
    std::vector<std::pair<int, int>> scriptFaces;
    // The code points and the runs of the plain line under way.
    int lineLength = 0;
    int lineRuns = 0;
    // The character under way, as the viewer finds characters.
    QString cluster;
    int clusterPoints = 0;
    std::vector<char32_t> points;
};

} // namespace

SafePageText safePageAndLines(const QString &html, const QUrl &base)
{
    return Rebuilder(html, base).run();
}

QString safePage(const QString &html, const QUrl &base)
{
    return safePageAndLines(html, base).html;
}

} // namespace updatewin
