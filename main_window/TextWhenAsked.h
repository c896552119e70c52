#pragma once
// A text offered to other programs, made only when one of them asks for it.
//
// Selecting a large text offers it as the primary selection at once, and a
// copy puts it on the clipboard: made then, the whole text would be copied
// while the window waits, though no program may ever ask for it. Made when
// asked, it costs that wait only to the paste that takes it.
#include <QMimeData>
#include <QString>

#include <functional>
#include <optional>

namespace textarea {

class TextWhenAsked : public QMimeData {
public:
    // make gives the text, as it was when offered; it is called once, the
    // first time the text is asked for.
    explicit TextWhenAsked(std::function<QString()> make);

    bool hasFormat(const QString &mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    mutable std::function<QString()> m_make;
    mutable std::optional<QString> m_text;
};

} // namespace textarea
