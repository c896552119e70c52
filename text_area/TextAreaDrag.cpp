#include "text_area/TextAreaDrag.h"

#include <QMimeData>
#include <QStringList>
#include <QVariant>

namespace textarea {
namespace {

// A drag too large to offer: no format for any program, the text kept for
// our own drop.
class HeldDragText : public QMimeData {
public:
    explicit HeldDragText(QString text) : m_text(std::move(text)) {}
    QStringList formats() const override { return {}; }
    const QString &heldText() const { return m_text; }

protected:
    QVariant retrieveData(const QString &, QMetaType) const override { return {}; }

private:
    QString m_text;
};

} // namespace

qsizetype utf8Size(const QString &text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair is four bytes, two for each half.
        bytes += u < 0x80 ? 1 : u < 0x800 || c.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

QMimeData *dragData(const QString &text)
{
    // Three bytes a character at most: most texts need no count.
    if (text.size() * 3 > kMaxDragOutBytes && utf8Size(text) > kMaxDragOutBytes)
        return new HeldDragText(text);
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}

QString droppedText(const QMimeData *source)
{
    if (const auto *held = dynamic_cast<const HeldDragText *>(source))
        return held->heldText();
    return source ? source->text() : QString();
}

bool isHeldDrag(const QMimeData *source)
{
    return dynamic_cast<const HeldDragText *>(source) != nullptr;
}

} // namespace textarea
