#include "text_area/OwnCopies.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>

namespace textarea {

OwnCopies::OwnCopies()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    connect(clipboard, &QClipboard::changed, this, [this, clipboard](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard)
            return;
        if (m_writing) {
            m_written = true;
            return;
        }
        // Where the platform tells who owns the clipboard, it may tell of
        // the program's own text again after it is set (Wayland does): only
        // a change to another owner counts then.
        if (!clipboard->ownsClipboard())
            ++m_taken;
    });
}

void OwnCopies::copy(const Mark &given, const std::function<void()> &write, const std::function<void()> &instead,
                     const std::function<TextMadeOnce()> &text)
{
    if (given.taken != m_taken) {
        m_left = text();
        instead();
    } else {
        m_writing = true;
        m_written = false;
        {
            const auto done = qScopeGuard([this] { m_writing = false; });
            write();
        }
        if (!m_written)
            return;
        // The program's own: at hand. A large text is kept as what makes
        // it, which other programs share.
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (const auto *asked = dynamic_cast<const TextWhenAsked *>(data))
            m_left = asked->madeText();
        else
            m_left = TextMadeOnce::of(data ? data->text() : QString());
    }
    m_leftTaken = given.taken;
    ++m_copies;
}

std::optional<TextMadeOnce> OwnCopies::leftFor(const Mark &given) const
{
    if (given.copies == m_copies || given.taken != m_leftTaken)
        return std::nullopt;
    return m_left ? *m_left : TextMadeOnce::of(QString());
}

} // namespace textarea
