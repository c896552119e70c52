#include "PageText.h"

#include <QList>

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>

namespace update {

namespace {

// The charsets read, by the names the converter knows them under.
constexpr const char *kReadable[] = {"UTF-8",       "UTF-16LE",     "UTF-16BE",     "UTF-32LE",
                                     "UTF-32BE",    "US-ASCII",     "ISO-8859-1",   "ISO-8859-2",
                                     "ISO-8859-15", "windows-1250", "windows-1251", "windows-1252"};

// The bytes of a page looked at for its <meta>.
constexpr qsizetype kMetaBytes = 1024;

struct CloseConverter {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

Converter open(const char *name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &status));
    return U_SUCCESS(status) ? std::move(c) : Converter();
}

// The name given to UTF-16 without its byte order.
constexpr const char *kUnorderedUtf16 = "UTF-16";

// The converter's own name of a charset on the list, or empty for any other.
// A name without a byte order ("UTF-16") is kUnorderedUtf16, its order left
// to the bytes; UTF-32 without one is read little-endian.
QByteArray readableName(const QByteArray &label)
{
    const QByteArray name = label.trimmed().toLower();
    if (name.isEmpty() || name.size() > 64 || name.contains('\0'))
        return {};
    if (name == "utf-16" || name == "utf16" || name == "ucs-2" || name == "unicode")
        return kUnorderedUtf16;
    if (name == "utf-32" || name == "utf32")
        return "UTF-32LE";
    const Converter c = open(name.constData());
    if (!c)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const char *given = ucnv_getName(c.get(), &status);
    for (const char *readable : kReadable) {
        UErrorCode s = U_ZERO_ERROR;
        const Converter r = open(readable);
        if (r && U_SUCCESS(status) && qstrcmp(ucnv_getName(r.get(), &s), given) == 0)
            return readable;
    }
    return {};
}

// The body in the named charset; nothing at the first byte that is no text
// in it.
std::optional<QString> decode(QByteArrayView bytes, const QByteArray &name)
{
    const Converter c = open(name.constData());
    if (!c)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Every charset read takes at least one byte for each UTF-16 unit.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(c.get(), reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                                         bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return std::nullopt;
    text.truncate(length);
    return text;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The charset the page's first <meta> naming one names, among its first
// bytes; empty when none does.
QByteArray metaCharset(QByteArrayView page)
{
    page = page.first(std::min(page.size(), kMetaBytes));
    const QByteArray lower = page.toByteArray().toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf('<', at)) >= 0) {
        if (lower.mid(at, 4) == "<!--") {
            const qsizetype end = lower.indexOf("-->", at + 4);
            if (end < 0)
                return {};
            at = end + 3;
            continue;
        }
        const bool meta = lower.mid(at, 5) == "<meta" && at + 5 < lower.size() &&
                          (isSpace(lower.at(at + 5)) || lower.at(at + 5) == '/');
        at += 1;
        if (!meta)
            continue;
        // The tag's attributes, up to its end.
        qsizetype p = at + 4;
        QByteArray charset, content;
        bool contentType = false;
        while (p < lower.size() && lower.at(p) != '>') {
            while (p < lower.size() && (isSpace(lower.at(p)) || lower.at(p) == '/'))
                ++p;
            const qsizetype nameStart = p;
            while (p < lower.size() && !isSpace(lower.at(p)) && lower.at(p) != '=' && lower.at(p) != '>' &&
                   lower.at(p) != '/')
                ++p;
            const QByteArray name = lower.mid(nameStart, p - nameStart);
            QByteArray value;
            while (p < lower.size() && isSpace(lower.at(p)))
                ++p;
            if (p < lower.size() && lower.at(p) == '=') {
                ++p;
                while (p < lower.size() && isSpace(lower.at(p)))
                    ++p;
                if (p < lower.size() && (lower.at(p) == '"' || lower.at(p) == '\'')) {
                    const qsizetype end = lower.indexOf(lower.at(p), p + 1);
                    if (end < 0)
                        return {};
                    value = lower.mid(p + 1, end - p - 1);
                    p = end + 1;
                } else {
                    const qsizetype valueStart = p;
                    while (p < lower.size() && !isSpace(lower.at(p)) && lower.at(p) != '>')
                        ++p;
                    value = lower.mid(valueStart, p - valueStart);
                    // "<meta charset=utf-8/>": the tag's closing slash.
                    if (value.endsWith('/'))
                        value.chop(1);
                }
            }
            if (name == "charset")
                charset = value;
            else if (name == "content")
                content = value;
            else if (name == "http-equiv")
                contentType = value.trimmed() == "content-type";
            else if (name.isEmpty() && p < lower.size() && lower.at(p) != '>')
                ++p;
        }
        if (p >= lower.size())
            return {};
        if (!charset.isEmpty())
            return charset.trimmed();
        if (contentType && !charsetOf(content).isEmpty())
            return charsetOf(content);
        at = p;
    }
    return {};
}

} // namespace

QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &parameter : contentType.split(';')) {
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

namespace {

// The text, unless it holds a zero character: no text does.
std::optional<QString> withoutZero(std::optional<QString> text)
{
    if (text && text->contains(QChar(0)))
        return std::nullopt;
    return text;
}

// Where a body's zero bytes fall: at even places (the high bytes of
// big-endian UTF-16) and at odd ones (little-endian).
struct ZeroBytes {
    qsizetype even = 0, odd = 0;
    qsizetype most() const { return std::max(even, odd); }
    qsizetype fewest() const { return std::min(even, odd); }
    // Nearly all at one side: the order of UTF-16 they show.
    bool showOrder() const { return most() > 0 && fewest() * 8 <= most(); }
    const char *order() const { return odd > even ? "UTF-16LE" : "UTF-16BE"; }
};

ZeroBytes zeroBytes(QByteArrayView body)
{
    ZeroBytes zeros;
    for (qsizetype i = 0; i < body.size(); ++i)
        if (body[i] == '\0')
            ++(i % 2 ? zeros.odd : zeros.even);
    return zeros;
}

// A body named UTF-16 without its order, read in the order its zero bytes
// show (the high bytes of the markup's characters); with none to tell,
// little-endian, as browsers read it, unless only big-endian is valid.
std::optional<QString> orderedUtf16(QByteArrayView body)
{
    const ZeroBytes zeros = zeroBytes(body);
    if (zeros.showOrder())
        return withoutZero(decode(body, zeros.order()));
    if (zeros.most() > 0)
        return std::nullopt;
    if (std::optional<QString> text = decode(body, "UTF-16LE"))
        return text;
    return decode(body, "UTF-16BE");
}

// The bytes of UTF-16 markup that are no high byte of one of its first
// characters (those at the places the zero bytes do not fall), as one byte a
// letter, for its <meta> to be found.
QByteArray lowBytes(QByteArrayView body, const ZeroBytes &zeros)
{
    QByteArray low;
    const qsizetype first = zeros.odd > zeros.even ? 0 : 1;
    for (qsizetype i = first; i < std::min(body.size(), 2 * kMetaBytes); i += 2)
        low += body[i];
    return low;
}

// Whether a byte is a control character of no one-byte text, the zero byte
// apart: a text of one byte a letter holds none but white space.
bool isControlByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b != 0 && b < 0x20 && !isSpace(c)) || b == 0x7F;
}

// A body that names no charset and holds zero bytes, read as the UTF-16 its
// zero bytes show, nearly all at odd places (little-endian) or at even ones
// (big-endian): the high bytes of the markup's characters and of Latin
// letters. It is read when its own <meta> names UTF-16, when at least one
// unit in four has a zero byte, or when its other bytes hold a control
// character, which no text of one byte a letter holds (the high byte 0x04 of
// Cyrillic, 0x01 of Polish letters, a low byte of nearly any run of Chinese):
// so a page of mostly other scripts is read, and a text of one byte a letter
// with a stray zero byte is not. Anything else with zero bytes is no text.
std::optional<QString> unmarkedUtf16(QByteArrayView body)
{
    const ZeroBytes zeros = zeroBytes(body);
    if (body.size() % 2 != 0 || !zeros.showOrder())
        return std::nullopt;
    const QByteArray own = metaCharset(lowBytes(body, zeros));
    if (!own.isEmpty() && !readableName(own).startsWith("UTF-16"))
        return std::nullopt;
    const bool utf16 = !own.isEmpty() || zeros.most() * 4 >= body.size() / 2 ||
                       std::any_of(body.begin(), body.end(), isControlByte);
    return utf16 ? withoutZero(decode(body, zeros.order())) : std::nullopt;
}

std::optional<QString> readBody(const QByteArray &body, const QByteArray &contentType)
{
    // A byte order mark says what the body is, whatever else is said.
    static const std::pair<QByteArrayView, const char *> kMarks[] = {
        {QByteArrayView("\xFF\xFE\0\0", 4), "UTF-32LE"},
        {QByteArrayView("\0\0\xFE\xFF", 4), "UTF-32BE"},
        {"\xEF\xBB\xBF", "UTF-8"},
        {"\xFF\xFE", "UTF-16LE"},
        {"\xFE\xFF", "UTF-16BE"},
    };
    for (const auto &[mark, name] : kMarks)
        if (QByteArrayView(body).startsWith(mark))
            return decode(QByteArrayView(body).sliced(mark.size()), name);
    const QByteArray given = charsetOf(contentType);
    if (!given.isEmpty()) {
        const QByteArray name = readableName(given);
        if (name == kUnorderedUtf16)
            return orderedUtf16(body);
        return name.isEmpty() ? std::nullopt : decode(body, name);
    }
    const QByteArray own = metaCharset(body);
    if (!own.isEmpty()) {
        QByteArray name = readableName(own);
        // The page was read as one byte a letter to find its <meta>: it is
        // no UTF-16 or UTF-32 whatever the <meta> says.
        if (name.startsWith("UTF-16") || name.startsWith("UTF-32"))
            name = "UTF-8";
        return name.isEmpty() ? std::nullopt : decode(body, name);
    }
    // A zero byte is no text in UTF-8 or any charset of one byte a letter:
    // such a body is UTF-16 without its byte order mark, or no text.
    if (body.contains('\0'))
        return unmarkedUtf16(body);
    return decode(body, "UTF-8");
}

} // namespace

std::optional<QString> bodyText(const QByteArray &body, const QByteArray &contentType)
{
    return withoutZero(readBody(body, contentType));
}

} // namespace update
