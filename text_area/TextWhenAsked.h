#pragma once
// A text offered to other programs, made only when one of them asks for it.
//
// Selecting a large text offers it as the primary selection at once, and a
// copy puts it on the clipboard: made then, the whole text would be copied
// while the window waits, though no program may ever ask for it. Made when
// asked, it costs that wait only to the paste that takes it.
//
// Under X11 every program that reads it asks again, each for its bytes
// (UTF8_STRING, or text/plain: both the UTF-8 of text/plain here); the text
// and its UTF-8 are made once, and each request after the first is handed
// the same bytes.
#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace textarea {

// A text made once, the first time it or its UTF-8 is asked for, and kept;
// its UTF-8 is made only when asked for. A thread that needs it at once
// makes it itself, unless another thread is making it already: then it
// waits for that one, which is at work, never for a step still waiting for
// a thread. What the maker throws is thrown to each that asks. Copies share
// what is made.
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
    // maker threw: at once when it is made, else on the thread that makes
    // it. Nothing waits for it meanwhile.
    void whenMade(std::function<void(std::optional<QString>)> then) const;
    // Has a thread of the pool make the text unless another thread has
    // begun to by the time it gets to it: for whenMade, where nothing asks
    // for the text at once.
    void makeAway() const;
    // Whether the text has been asked for: being made, or made.
    bool isAsked() const;
    // Whether the text is made (and so at hand at once), or its maker threw.
    bool isMade() const;
    // Whether its maker threw.
    bool failed() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

class TextWhenAsked : public QMimeData {
public:
    // make gives the text, as it was when offered; it is called once, the
    // first time the text is asked for, on the thread that asks.
    explicit TextWhenAsked(std::function<QString()> make);

    // What makes the text, shared: what it makes for one who asks is what
    // the others get.
    const TextMadeOnce &madeText() const { return m_made; }

    // A text whose maker threw is offered no more: the toolkit refuses the
    // programs that ask for it then.
    bool hasFormat(const QString &mimeType) const override;
    QStringList formats() const override;

protected:
    // The text, made on the thread that asks unless another makes it
    // already; nothing when its maker throws, which the toolkit's code
    // that asks never sees.
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    TextMadeOnce m_made;
};

} // namespace textarea
