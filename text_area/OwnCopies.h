#pragma once
#include "text_area/TextWhenAsked.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace textarea {

// The clipboard as the area's own copies leave it for its pastes. A copy or
// cut given while inputs wait acts in its turn, and a paste given after it
// has taken the clipboard's text before that: in its turn, the paste takes
// the text the copy left instead. Each acts as if it had acted when given: a
// copy that another program's copy has followed since it was given leaves
// that program's text on the clipboard (a paste given between the two still
// takes the copy's text), and a copy or cut that finds nothing to copy in
// its turn leaves the clipboard as the paste found it.
class OwnCopies : public QObject {
public:
    // The clipboard when a copy or a paste is given: how often another
    // program has set it, and how many copies of the area have acted.
    struct Mark {
        quint64 taken = 0;
        quint64 copies = 0;
    };
    OwnCopies();

    Mark mark() const { return {m_taken, m_copies}; }
    // A copy given at given, with something to copy: runs write, which sets
    // the clipboard; when another program has set it since given, runs
    // instead in its place, which leaves the clipboard as it is (a cut takes
    // its text out), and keeps text() for the pastes given before that.
    // Neither makes the text copied: a large one is made when a program or
    // a paste asks for it, and then once.
    void copy(const Mark &given, const std::function<void()> &write, const std::function<void()> &instead,
              const std::function<TextMadeOnce()> &text);
    // What a paste of the clipboard given at given puts in, in its turn: the
    // text the last copy given before it left, when that copy has acted
    // since and nothing else set the clipboard between the two; nothing when
    // the text the paste took when given stands. The text is made when
    // asked for, once.
    std::optional<TextMadeOnce> leftFor(const Mark &given) const;
    // No paste waits any more: the last copy's text is no longer kept.
    void forget() { m_left.reset(); }

private:
    quint64 m_taken = 0;
    quint64 m_copies = 0;
    // The clipboard is being set for a copy of the area's own.
    bool m_writing = false;
    bool m_written = false;
    // What makes the last copy's text, and how often the clipboard had been
    // taken when that copy was given.
    std::optional<TextMadeOnce> m_left;
    quint64 m_leftTaken = 0;
};

} // namespace textarea
