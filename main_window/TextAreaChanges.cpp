#include "main_window/TextAreaChanges.h"

#include "main_window/TextAreaChunks.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace textarea {

namespace {

// Whether a format of document marks a soft break: then places in it may
// not be places in the text.
bool mayHoldSoftBreaks(const QTextDocument &document)
{
    const QList<QTextFormat> formats = document.allFormats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QTextFormat &format) { return format.hasProperty(kSoftBreakProperty); });
}

} // namespace

QString TextReplay::applied(const QString &text) const
{
    QString result = text;
    for (const TextChange &change : changes) {
        const qsizetype from = std::min(change.from, result.size());
        result.replace(from, std::min(change.removed, result.size() - from), change.added);
    }
    return result;
}

void TextChanges::follow(QTextDocument *document)
{
    if (m_document == document)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (document)
        connect(document, &QTextDocument::contentsChange, this, &TextChanges::changed);
    restart();
}

void TextChanges::restart()
{
    m_kept.clear();
    m_startRevision = m_document ? m_document->revision() : -1;
}

void TextChanges::changed(int from, int removed, int added)
{
    QTextDocument *document = m_document;
    if (!document || m_startRevision < 0)
        return;
    // What came in is read now, while it is small. After a large change, or
    // too many, the text known before is read again.
    const qsizetype length = document->characterCount() - 1;
    const qsizetype end = std::min<qsizetype>(qsizetype(from) + added, length);
    if (end - from > kLargestChange) {
        m_kept.clear();
        m_startRevision = -1;
        return;
    }
    QString in;
    if (from < end) {
        QTextCursor range(document);
        range.setPosition(from);
        range.setPosition(int(end), QTextCursor::KeepAnchor);
        in = range.selectedText();
        std::replace(in.begin(), in.end(), QChar(QChar::ParagraphSeparator), QChar(u'\n'));
    }
    // Typing on from where the last change ended is part of it.
    if (!m_kept.empty() && removed == 0) {
        TextChange &last = m_kept.back();
        if (from == last.from + last.added.size() && last.added.size() + in.size() <= kLargestChange) {
            last.added += in;
            return;
        }
    }
    if (m_kept.size() >= kMostChanges) {
        m_kept.clear();
        m_startRevision = -1;
        return;
    }
    m_kept.push_back({from, removed, std::move(in)});
}

std::optional<TextReplay> TextChanges::since(int revision, const QString &known) const
{
    if (!m_document || revision < 0 || revision != m_startRevision || mayHoldSoftBreaks(*m_document))
        return std::nullopt;
    // How much each change takes out of the text as it then stands.
    std::vector<qsizetype> removed;
    removed.reserve(m_kept.size());
    qsizetype length = known.size();
    for (const TextChange &change : m_kept) {
        if (change.from > length)
            return std::nullopt;
        removed.push_back(std::min(change.removed, length - change.from));
        length += change.added.size() - removed.back();
    }
    // Every character accounted for, or the changes do not make the text.
    const QTextDocument &document = *m_document;
    if (length != document.characterCount() - 1)
        return std::nullopt;
    // And the text they make holds the document's characters where they
    // changed it and at places all over it: a change the document did not
    // tell of shows there.
    const auto madeAt = [&](qsizetype place) {
        for (std::size_t i = m_kept.size(); i > 0; --i) {
            const TextChange &change = m_kept[i - 1];
            if (place < change.from)
                continue;
            if (place < change.from + change.added.size())
                return change.added.at(place - change.from);
            place += removed[i - 1] - change.added.size();
        }
        return known.at(place);
    };
    const auto holds = [&](qsizetype place) {
        if (place < 0 || place >= length)
            return true;
        const QChar in = document.characterAt(int(place));
        return madeAt(place) == (in == QChar::ParagraphSeparator ? QChar(u'\n') : in);
    };
    constexpr qsizetype kLooks = 64;
    for (qsizetype look = 0; look < kLooks; ++look)
        if (!holds(length * look / kLooks))
            return std::nullopt;
    for (const TextChange &change : m_kept)
        for (const qsizetype place : {change.from - 1, change.from, change.from + change.added.size()})
            if (!holds(place))
                return std::nullopt;
    return TextReplay{m_kept};
}

} // namespace textarea
