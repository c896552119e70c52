#pragma once
// A text made once, on the thread that first needs it, and shared by all
// that ask after.
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace textarea {

// A text made once, the first time it or its UTF-8 is asked for, and kept
// in one form: the text until its UTF-8 is asked for, then the UTF-8 alone
// (about half the memory for Polish text, and what other programs ask for,
// again and again), the text made again of it, and not kept, for whoever
// asks for the text after. A thread that needs it at once makes it itself,
// unless another thread is making it already: then it waits for that one,
// which is at work, never for a step still waiting for a thread. What the
// maker throws is thrown to each that asks. Copies share what is made.
class TextMadeOnce {
public:
    // make gives the text, on any thread; it is called once, and let go
    // after.
    explicit TextMadeOnce(std::function<QString()> make);
    // A text already made.
    static TextMadeOnce of(const QString &text);

    // The text (its UTF-8), made on this thread when no other makes it.
    QString text() const;
    QByteArray utf8() const;
    // Runs then once the text is made, with it, or with nothing when its
    // maker threw: at once when it is at hand (isMade), else on the thread
    // that makes it, or makes it again of its UTF-8 (makeAway, text()).
    // Nothing waits for it meanwhile.
    void whenMade(std::function<void(std::optional<QString>)> then) const;
    // Has a thread of the pool make the text (again, of its UTF-8, for what
    // waits for it) unless another thread has begun to by the time it gets
    // to it: for whenMade, where nothing asks for the text at once.
    void makeAway() const;
    // Has a thread of the pool make its UTF-8, the one form held from then
    // on, letting go of what the text is made of, unless its UTF-8 has been
    // asked for by the time it gets to it: for a text still offered once
    // what it is made of is no longer shared with anyone. Nothing waits for
    // it.
    void settleAway() const;
    // Whether the text has been asked for: being made, or made.
    bool isAsked() const;
    // Whether the text is at hand at once (made, and not held as its UTF-8
    // alone), or its maker threw.
    bool isMade() const;
    // Whether its maker threw.
    bool failed() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace textarea
