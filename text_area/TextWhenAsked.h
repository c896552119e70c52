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
// and its UTF-8 are made once, on a worker, and each request after the
// first is handed the same bytes.
#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <functional>
#include <memory>

namespace textarea {

// A text made once, on a pooled thread, the first time it or its UTF-8 is
// asked for, and kept; its UTF-8 is made only when asked for. A thread that
// asks while it is being made waits for it (with nothing to do meanwhile:
// the toolkit wants the answer to a request at once); what the maker
// throws is thrown to each that asks. Copies share what is made.
class TextMadeOnce {
public:
    // make gives the text, on any thread; it is called once, and let go
    // after.
    explicit TextMadeOnce(std::function<QString()> make);
    // A text already made.
    static TextMadeOnce of(const QString &text);

    QString text() const;
    QByteArray utf8() const;
    // Whether the text has been asked for: being made, or made.
    bool isAsked() const;
    // Whether the text is made (and so at hand at once).
    bool isMade() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

class TextWhenAsked : public QMimeData {
public:
    // make gives the text, as it was when offered; it is called once, on a
    // worker, the first time the text is asked for.
    explicit TextWhenAsked(std::function<QString()> make);

    // What makes the text, shared: what it makes for one who asks is what
    // the others get.
    const TextMadeOnce &madeText() const { return m_made; }

    bool hasFormat(const QString &mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    TextMadeOnce m_made;
};

} // namespace textarea
