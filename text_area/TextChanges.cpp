#include "text_area/TextChanges.h"

#include "text_area/TextAreaChunks.h"
#include "text_area/TextAreaKeeper.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace textarea {

namespace {

TextAreaKeeper *keeperOf(const QTextDocument &document)
{
    return document.findChild<TextAreaKeeper *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

QString TextReplay::applied(const QString &text, qsizetype from, qsizetype to) const
{
    // The text made is kept as the runs it is made of, of the text and of
    // the characters the changes put in; each change splits the runs it
    // falls in. The characters asked for are copied once, at the end.
    struct Run {
        const QString *source;
        qsizetype start;
        qsizetype size;
    };
    std::vector<Run> runs;
    if (!text.isEmpty())
        runs.push_back({&text, 0, text.size()});
    qsizetype length = text.size();
    // The runs that begin at place or after it, the one place falls within
    // split there.
    const auto splitAt = [&runs](qsizetype place) {
        std::size_t index = 0;
        for (qsizetype at = 0; index < runs.size(); at += runs[index++].size) {
            if (place == at)
                return index;
            if (place < at + runs[index].size) {
                Run &run = runs[index];
                const Run after{run.source, run.start + (place - at), run.size - (place - at)};
                run.size = place - at;
                runs.insert(runs.begin() + std::ptrdiff_t(index) + 1, after);
                return index + 1;
            }
        }
        return index;
    };
    for (const TextChange &change : changes) {
        const qsizetype start = std::min(change.from, length);
        const qsizetype removed = std::min(change.removed, length - start);
        const std::size_t first = splitAt(start);
        const std::size_t end = splitAt(start + removed);
        runs.erase(runs.begin() + std::ptrdiff_t(first), runs.begin() + std::ptrdiff_t(end));
        if (!change.added.isEmpty())
            runs.insert(runs.begin() + std::ptrdiff_t(first), Run{&change.added, 0, change.added.size()});
        length += change.added.size() - removed;
    }
    from = std::clamp<qsizetype>(from, 0, length);
    to = to < 0 ? length : std::clamp(to, from, length);
    // The text alone, or one run of it: shared, not copied.
    if (runs.size() == 1 && runs.front().source == &text && from == 0 && to == length && length == text.size())
        return text;
    QString made;
    made.reserve(to - from);
    qsizetype at = 0;
    for (const Run &run : runs) {
        const qsizetype begin = std::max(from, at), finish = std::min(to, at + run.size);
        if (begin < finish)
            made += QStringView(*run.source).mid(run.start + (begin - at), finish - begin);
        at += run.size;
        if (at >= to)
            break;
    }
    return made;
}

void TextChanges::follow(QTextDocument *document)
{
    if (m_document == document)
        return;
    // Where the soft breaks stand in the document left is remembered with
    // it, for when it is shown again unchanged.
    if (placesKnown())
        if (TextAreaKeeper *keeper = keeperOf(*m_document))
            keeper->rememberSoftBreaks(std::exchange(m_softBreaks, {}));
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (document)
        connect(document, &QTextDocument::contentsChange, this, &TextChanges::changed);
    forgetAll();
    restart();
}

void TextChanges::restart()
{
    // Where the soft breaks stand, unless followed since they were looked
    // up: one look at each paragraph, and none where the document never
    // held one.
    const bool known = placesKnown();
    m_kept.clear();
    m_keptCharacters = 0;
    m_startRevision = m_document ? m_document->revision() : -1;
    if (!known) {
        m_length = m_document ? m_document->characterCount() - 1 : 0;
        const TextAreaKeeper *keeper = m_document ? keeperOf(*m_document) : nullptr;
        if (const std::vector<qsizetype> *remembered = keeper ? keeper->rememberedSoftBreaks() : nullptr)
            m_softBreaks = *remembered;
        else
            m_softBreaks = m_document ? softBreakPlaces(*m_document, 0, m_length) : std::vector<qsizetype>{};
    }
}

void TextChanges::changed(int from, int removed, int added)
{
    QTextDocument *document = m_document;
    if (!document || m_startRevision < 0)
        return;
    // What came in is read now, while it is small. After a large change, or
    // too many, the text known before is read again. The document may tell
    // of a change running past its end (its last paragraph's separator).
    const qsizetype length = document->characterCount() - 1;
    const qsizetype end = std::min<qsizetype>(qsizetype(from) + added, length);
    const qsizetype out = std::min<qsizetype>(removed, m_length - from);
    if (from > m_length || out < 0 || end < from || m_length - out + (end - from) != length ||
        m_keptCharacters + (end - from) > kMostCharacters) {
        forgetAll();
        return;
    }
    // The soft breaks taken out go, those after move with the text, and
    // those put in are read with it: none of them is a character of the
    // text.
    const auto first = std::lower_bound(m_softBreaks.begin(), m_softBreaks.end(), qsizetype(from));
    const auto last = std::lower_bound(first, m_softBreaks.end(), from + out);
    const qsizetype textFrom = from - (first - m_softBreaks.begin());
    const qsizetype textOut = out - (last - first);
    for (auto at = last; at != m_softBreaks.end(); ++at)
        *at += (end - from) - out;
    const auto place = m_softBreaks.erase(first, last);
    QString in;
    if (from < end) {
        const DocumentRead read = readDocument(*document, from, end);
        in = read.text();
        m_softBreaks.insert(place, read.softBreaks.begin(), read.softBreaks.end());
    }
    m_length = length;
    // A soft break placed or taken out alone changes no character.
    if (textOut == 0 && in.isEmpty())
        return;
    // Typing on from where the last change ended is part of it.
    if (!m_kept.empty() && textOut == 0) {
        TextChange &last = m_kept.back();
        if (textFrom == last.from + last.added.size()) {
            m_keptCharacters += in.size();
            last.added += in;
            return;
        }
    }
    if (m_kept.size() >= kMostChanges) {
        forgetAll();
        return;
    }
    m_keptCharacters += in.size();
    m_kept.push_back({textFrom, textOut, std::move(in)});
}

void TextChanges::forgetAll()
{
    m_kept = {};
    m_keptCharacters = 0;
    m_startRevision = -1;
    m_softBreaks = {};
}

bool TextChanges::placesKnown() const
{
    return m_document && m_startRevision >= 0 && m_length == m_document->characterCount() - 1;
}

qsizetype TextChanges::textPlace(qsizetype position) const
{
    return position - (std::lower_bound(m_softBreaks.begin(), m_softBreaks.end(), position) - m_softBreaks.begin());
}

qsizetype TextChanges::documentPlace(qsizetype place) const
{
    // After each soft break whose next character's place in the text is at
    // or before it.
    std::size_t low = 0, high = m_softBreaks.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (m_softBreaks[middle] - qsizetype(middle) <= place)
            low = middle + 1;
        else
            high = middle;
    }
    return place + qsizetype(low);
}

std::optional<TextReplay> TextChanges::since(int revision, const QString &known) const
{
    if (revision < 0 || revision != m_startRevision || !placesKnown())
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
    if (length != document.characterCount() - 1 - softBreaks())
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
        const QChar in = document.characterAt(int(documentPlace(place)));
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
