#pragma once
// The main text area's side of the clipboard. Its copies and cuts act as if
// they had acted when given, whatever waited meanwhile (OwnCopies.h); its
// pastes take their text when given (PasteText.h) and put it in in their
// turn, the inputs after them waiting while the text is on its way.
#include "text_area/OwnCopies.h"
#include "text_area/TextAreaQueue.h"

#include <QClipboard>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QPlainTextEdit;
class QTextDocument;

namespace textarea {

class PasteText;

class TextAreaClipboard {
public:
    // Copies take edit's selection, as selectedText makes it when asked
    // later; queue holds the inputs that wait.
    TextAreaClipboard(QPlainTextEdit &edit, TextAreaQueue &queue, std::function<TextMadeOnce()> selectedText);
    // The area goes: each of its offers that the clipboard or the primary
    // selection still holds is made into its UTF-8 on the pool, the one
    // form it holds from then on, and what it would have been made of (the
    // whole text the area knew, shared with the area until now) is let go.
    // Not as the program ends, which waits for nothing of the kind.
    ~TextAreaClipboard();
    TextAreaClipboard(const TextAreaClipboard &) = delete;
    TextAreaClipboard &operator=(const TextAreaClipboard &) = delete;

    // input, acting as given now (given()) whenever it acts.
    std::function<void()> asGiven(std::function<void()> input);
    // When the input acting now was given, for the clipboard: now, unless
    // it waited.
    OwnCopies::Mark given() const { return m_given.value_or(m_copies.mark()); }

    // The editor's copy or cut of the selection (editorsOwn), as given:
    // when another program has set the clipboard since, the clipboard is
    // left as it is and a cut only takes the selection out; false then,
    // editorsOwn not run.
    bool copySelection(bool cut, const std::function<void()> &editorsOwn);
    // Puts text on the clipboard, as given.
    void copyText(const QString &text);
    // Takes the text of the clipboard, or of the primary selection, now,
    // and gives it to put in its turn: the text a copy of the area's own
    // given before left, or nothing when the owner did not hand it over.
    void paste(QClipboard::Mode mode, std::function<void(const std::optional<QString> &)> put);
    // No input waits any more: no paste waits for a copy's text.
    void forget() { m_copies.forget(); }
    // A large selection of document, from from to to, offered to other
    // programs as its text made when one of them asks, of what make gives;
    // nothing when make gives no maker. Offered again with nothing changed
    // in document since (a copy of what the primary selection offers), it
    // shares what the last offer makes: the text is made, and held, once.
    QMimeData *offerLater(const QTextDocument &document, int from, int to,
                          const std::function<std::function<QString()>()> &make);
    // Another document is shown: the last offer is shared no more, nor what
    // makes it kept past the texts the area keeps.
    void forgetOffer();

private:
    // A copy's text is kept only while a paste may wait for it.
    void keepCopyForPastes();

    QPlainTextEdit &m_edit;
    TextAreaQueue &m_queue;
    std::function<TextMadeOnce()> m_selectedText;
    // What the area's copies leave on the clipboard for its pastes, and when
    // the input acting now was given, if it waited.
    OwnCopies m_copies;
    std::optional<OwnCopies::Mark> m_given;
    // The paste the inputs wait for (one at a time: the queue is held while
    // it waits), kept here rather than by what it runs once ready, so that
    // it goes with the area; its read, if still under way, runs on to its
    // end, its text dropped (PasteText.h).
    std::shared_ptr<PasteText> m_waiting;
    // The area's offers, while the toolkit holds them.
    std::vector<QPointer<TextWhenAsked>> m_offers;
    // The last offer, while nothing has changed in its document since.
    struct Offer {
        TextMadeOnce made;
        QPointer<const QTextDocument> document;
        int from = 0;
        int to = 0;
    };
    std::optional<Offer> m_lastOffer;
    QMetaObject::Connection m_lastOfferWatch;
};

} // namespace textarea
