#include "text_area/TextWhenAsked.h"

#include <QVariant>

#include <utility>

namespace textarea {

namespace {

const QString &plainText()
{
    static const QString format = QStringLiteral("text/plain");
    return format;
}

} // namespace

TextWhenAsked::TextWhenAsked(std::function<QString()> make) : m_made(std::move(make)) {}

TextWhenAsked::TextWhenAsked(TextMadeOnce made) : m_made(std::move(made)) {}

bool TextWhenAsked::hasFormat(const QString &mimeType) const
{
    return mimeType == plainText() && !m_made.failed();
}

QStringList TextWhenAsked::formats() const
{
    if (m_made.failed())
        return {};
    return {plainText()};
}

QVariant TextWhenAsked::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != plainText())
        return {};
    // The X11 clipboard asks for the bytes for every request, of
    // UTF8_STRING, text/plain, and of STRING, which it makes Latin-1 of.
    try {
        if (type.id() == QMetaType::QByteArray)
            return m_made.utf8();
        return m_made.text();
    } catch (...) {
        return {};
    }
}

} // namespace textarea
