#pragma once
// The round "?" help button the windows carry as pbHelp: always 24 x 24,
// without a title, drawn in the colours of the current palette. F1 in its
// window presses it.
#include "platform/Controls.h"

#include <QAbstractButton>

class fixedHelpButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 24;

    explicit fixedHelpButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Whether the class handles the event of that name itself:
    // its opening and its clicks.
    bool IsEventImplemented(const QString &name) const;

signals:
    // Once per click; the window opens its help page.
    void helpPressed(fixedHelpButton *button);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The help button pbHelp of a window seen as a control: a fixedHelpButton.
class HelpButton : public platform::NativeButton {
public:
    explicit HelpButton(QWidget *parent);
    fixedHelpButton *helpButton() const;
};
