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
// the same bytes; from then on the bytes alone are held (TextMadeOnce.h).
#include "text_area/TextMadeOnce.h"

#include <QMimeData>
#include <QString>

#include <functional>

namespace textarea {

class TextWhenAsked : public QMimeData {
public:
    // make gives the text, as it was when offered; it is called once, the
    // first time the text is asked for, on the thread that asks.
    explicit TextWhenAsked(std::function<QString()> make);
    // The text made shares what made does.
    explicit TextWhenAsked(TextMadeOnce made);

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
