/*
 * Makes deferred readers of a span of the shown document's text. textLater first checks that the
 * history's shown entry holds this very document. If its revision is unchanged, the reader cuts
 * the kept text. Otherwise it replays the changes since that revision onto the kept text.
 * textLaterReadOnce falls back to reading the text into the history, then restarting the change
 * log and trying again.
 */
#include "text_area/TextAreaLaterText.h"

#include "text_area/TextChanges.h"
#include "text_area/TextAreaChunks.h"
#include "text_area/TextAreaHistory.h"

#include <QTextDocument>

#include <optional>
#include <utility>

namespace textarea {

TextAreaLaterText::TextAreaLaterText(TextAreaHistory &history, TextChanges &changes,
                                     std::function<const QTextDocument *()> shown)
    : m_history(history), m_changes(changes), m_shown(std::move(shown))
{
}

bool TextAreaLaterText::shownIsKnown() const
{
    const std::size_t shown = m_history.shown();
    return shown < m_history.size() && m_history.at(shown).document == m_shown();
}

std::function<QString()> TextAreaLaterText::textLater(int from, int to) const
{
    if (!shownIsKnown())
        return {};
    const TextAreaHistory::Kept &kept = m_history.at(m_history.shown());
    // An equal revision means nothing changed since the text was kept, so positions map straight
    // into it.
    if (kept.revision == m_shown()->revision()) {
        const int start = placeInText(from, kept.text.size());
        const int end = placeInText(to, kept.text.size());
        return [text = kept.text, start, end] { return text.mid(start, end - start); };
    }
    if (std::optional<TextReplay> replay = m_changes.since(kept.revision, kept.text)) {
        const qsizetype start = m_changes.textPlace(from), end = m_changes.textPlace(to);
        // The copies captured here let the reader run later on any thread.
        return
            [known = kept.text, replay = std::move(*replay), start, end] { return replay.applied(known, start, end); };
    }
    return {};
}

std::function<QString()> TextAreaLaterText::textLaterReadOnce(int from, int to)
{
    if (std::function<QString()> make = textLater(from, to))
        return make;
    if (!shownIsKnown())
        return {};
    m_history.textOf(m_history.at(m_history.shown()));
    // This goes after the read, so the changes are followed from the text just read.
    m_changes.restart();
    return textLater(from, to);
}

int TextAreaLaterText::placeInText(int position, qsizetype textLength) const
{
    // The change log's own mapping is used when it has one; otherwise the place is counted in the
    // shown document.
    if (m_changes.placesKnown())
        return int(m_changes.textPlace(position));
    return textarea::placeInText(m_shown(), textLength, position);
}

} // namespace textarea
