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
    if (!document)
        return;
    // What came in is read now, while it is small; a large change starts
    // the changes anew, a text known before it read again.
    const qsizetype length = document->characterCount() - 1;
    const qsizetype end = std::min<qsizetype>(qsizetype(from) + added, length);
    if (end - from > kLargestChange || m_kept.size() >= kMostChanges) {
        restart();
        // The text known at this revision, if any, is read after the change.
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
    const int revision = document->revision();
    // Typing on from where the last change ended is part of it.
    if (!m_kept.empty() && removed == 0) {
        TextChange &last = m_kept.back().change;
        if (from == last.from + last.added.size() && last.added.size() + in.size() <= kLargestChange) {
            last.added += in;
            m_kept.back().revision = revision;
            return;
        }
    }
    m_kept.push_back({{from, removed, std::move(in)}, revision});
}

std::optional<TextReplay> TextChanges::since(int revision, qsizetype knownLength) const
{
    if (!m_document || revision < 0 || mayHoldSoftBreaks(*m_document))
        return std::nullopt;
    // The last place among the changes where the document had that
    // revision: the text known then is the one that revision had.
    std::size_t first = m_kept.size() + 1;
    for (std::size_t i = m_kept.size(); i > 0; --i) {
        if (m_kept[i - 1].revision == revision) {
            first = i;
            break;
        }
    }
    if (first > m_kept.size() && m_startRevision == revision)
        first = 0;
    if (first > m_kept.size())
        return std::nullopt;
    TextReplay replay;
    qsizetype length = knownLength;
    for (std::size_t i = first; i < m_kept.size(); ++i) {
        const TextChange &change = m_kept[i].change;
        if (change.from > length)
            return std::nullopt;
        length += change.added.size() - std::min(change.removed, length - change.from);
        replay.changes.push_back(change);
    }
    // Every character accounted for, or the changes do not make the text.
    if (length != m_document->characterCount() - 1)
        return std::nullopt;
    return replay;
}

} // namespace textarea
