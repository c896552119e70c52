/*
 * Offers a single plain-text format whose text is made on the first request and then kept for any
 * later ones. Requests for a byte array get that text as UTF-8.
 */
#include "main_window/TextWhenAsked.h"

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

TextWhenAsked::TextWhenAsked(std::function<QString()> make) : m_make(std::move(make)) {}

bool TextWhenAsked::hasFormat(const QString &mimeType) const
{
    return mimeType == plainText();
}

QStringList TextWhenAsked::formats() const
{
    return {plainText()};
}

QVariant TextWhenAsked::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != plainText())
        return {};
    // std::exchange empties m_make as it is called, so make runs only once and later requests
    // reuse m_text.
    if (!m_text)
        m_text = std::exchange(m_make, nullptr)();
    if (type.id() == QMetaType::QByteArray)
        return m_text->toUtf8();
    return *m_text;
}

} // namespace textarea
