/*
 * Connects the text area's copy, cut and paste to the clipboard, with pastes run through a queue
 * of edits. Each copy is recorded in m_copies under the mark that given() returns, so a paste
 * queued after a copy can take what that copy left rather than what the clipboard holds. A large
 * text is offered on request: offerLater wraps its maker in a TextMadeOnce and tracks each offer
 * it hands out, so the destructor can settle the offers a clipboard still holds.
 */
#include "text_area/TextAreaClipboard.h"

#include "text_area/PasteText.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextDocument>

#include <memory>
#include <utility>

namespace textarea {

TextAreaClipboard::TextAreaClipboard(QPlainTextEdit &edit, TextAreaQueue &queue,
                                     std::function<TextMadeOnce()> selectedText)
    : m_edit(edit), m_queue(queue), m_selectedText(std::move(selectedText))
{
}

TextAreaClipboard::~TextAreaClipboard()
{
    QObject::disconnect(m_lastOfferWatch);
    // While the program ends, the toolkit's end would wait for the pool.
    if (m_offers.empty() || QCoreApplication::closingDown())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Each live offer that a clipboard mode still holds has its text settled away before the area
    // goes; Selection is looked at only where the platform has one.
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            continue;
        const QMimeData *held = clipboard->mimeData(mode);
        for (const QPointer<TextWhenAsked> &offer : m_offers)
            if (offer && offer == held)
                offer->madeText().settleAway();
    }
}

std::function<void()> TextAreaClipboard::asGiven(std::function<void()> input)
{
    // The mark is taken when input is wrapped, not when it runs; m_given holds it while input
    // runs, and the guard puts the outer value back, so nested wrappings unwind in order.
    return [this, input = std::move(input), given = given()] {
        const std::optional<OwnCopies::Mark> outer = std::exchange(m_given, given);
        const auto restore = qScopeGuard([this, outer] { m_given = outer; });
        input();
    };
}

bool TextAreaClipboard::copySelection(bool cut, const std::function<void()> &editorsOwn)
{
    if (!m_edit.textCursor().hasSelection() || (cut && m_edit.isReadOnly())) {
        // Nothing copied.
        editorsOwn();
        return true;
    }
    // Stays true unless m_copies runs the third callable, which also removes the selection for a
    // cut; it is returned so the caller knows which path ran.
    bool own = true;
    m_copies.copy(
        given(), editorsOwn,
        [this, cut, &own] {
            own = false;
            if (cut)
                m_edit.textCursor().removeSelectedText();
        },
        m_selectedText);
    keepCopyForPastes();
    return own;
}

void TextAreaClipboard::copyText(const QString &text)
{
    m_copies.copy(
        given(), [&text] { QGuiApplication::clipboard()->setText(text); }, [] {},
        [&text] { return TextMadeOnce::of(text); });
    keepCopyForPastes();
}

void TextAreaClipboard::keepCopyForPastes()
{
    // While the queue is busy, the copies are kept so that pastes queued earlier can still find,
    // through leftFor, what a copy left.
    if (!m_queue.isBusy())
        m_copies.forget();
}

void TextAreaClipboard::paste(QClipboard::Mode mode, std::function<void(const std::optional<QString> &)> put)
{
    // The clipboard's content is taken when paste is called, not when the queue reaches this
    // paste.
    const std::shared_ptr<PasteText> text = PasteText::take(mode);
    const OwnCopies::Mark given = this->given();
    m_queue.act(
        [this, text, mode, given, put = std::move(put)] {
            // A copy of the area's own given before the paste has acted since
            // it was given: the paste takes what that copy left, made now
            // when a large one.
            std::shared_ptr<PasteText> taken = text;
            if (mode == QClipboard::Clipboard)
                if (const std::optional<TextMadeOnce> left = m_copies.leftFor(given))
                    taken = PasteText::of(*left);
            if (taken->isReady()) {
                put(taken->text());
                return;
            }
            // When the text is not ready, the queue is held and m_waiting keeps the text alive;
            // once it is ready, put runs inside release.
            m_queue.hold();
            m_waiting = taken;
            taken->whenReady(&m_edit, [this, put] {
                const std::shared_ptr<PasteText> ready = std::exchange(m_waiting, nullptr);
                m_queue.release([&] { put(ready->text()); });
            });
        },
        putsTextIn);
}

QMimeData *TextAreaClipboard::offerLater(const QTextDocument &document, int from, int to,
                                         const std::function<std::function<QString()>()> &make)
{
    std::optional<TextMadeOnce> made;
    // The same span of the same document, with no change since the watch was set, shares one
    // TextMadeOnce, so its text is made once however often it is offered.
    if (m_lastOffer && m_lastOffer->document == &document && m_lastOffer->from == from && m_lastOffer->to == to) {
        made = m_lastOffer->made;
    } else if (std::function<QString()> maker = make()) {
        made = TextMadeOnce(std::move(maker));
        forgetOffer();
        m_lastOffer = Offer{*made, &document, from, to};
        // Any change of the text, an undone one too, and the same span is
        // another text.
        m_lastOfferWatch = QObject::connect(&document, &QTextDocument::contentsChange, [this] { m_lastOffer.reset(); });
    } else {
        return nullptr;
    }
    // Offers deleted elsewhere leave null QPointers, pruned here; the new offer goes back as a raw
    // pointer, and m_offers only watches it.
    std::erase_if(m_offers, [](const QPointer<TextWhenAsked> &offer) { return offer.isNull(); });
    auto *offer = new TextWhenAsked(std::move(*made));
    m_offers.emplace_back(offer);
    return offer;
}

void TextAreaClipboard::forgetOffer()
{
    // Disconnected first, so changes to the old document no longer reset the next offer.
    QObject::disconnect(m_lastOfferWatch);
    m_lastOffer.reset();
}

} // namespace textarea
