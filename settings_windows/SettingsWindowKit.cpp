/*
 * Turns one Row of a window's control table into a control. A switch on the row's kind makes the
 * widget in the window's content area, registers it under the row's name and sets the parts that
 * only that kind has. A shared tail then applies the rectangle, locks, tab order, enabled and
 * visible state, transparency and font.
 */
#include "SettingsWindowKit.h"

#include "app/App.h"
#include "settings/fixedHelpButton.h"
#include "platform/Slider.h"
#include "settings/GEMDOS.h"

#include <QLabel>
#include <algorithm>

using namespace platform;

namespace settingswin {

Control &createControl(platform::Window &window, const Row &row)
{
    QWidget *parent = window.content();
    const QString name = QString::fromUtf8(row.name);
    const QString text = QString::fromUtf16(row.text);

    Control *control = nullptr;
    switch (row.kind) {
    case Kind::PushButton: {
        auto *button = new PushButton(parent);
        window.registerMember(name, button);
        button->setCaption(text);
        control = button;
        break;
    }
    case Kind::CheckBox: {
        auto *box = new CheckBox(parent);
        window.registerMember(name, box);
        box->setCaption(text);
        // Rows carry no value, so each check box starts unchecked.
        box->setValue(false);
        control = box;
        break;
    }
    case Kind::Label: {
        auto *label = new Label(parent);
        window.registerMember(name, label);
        label->setTextColor(QColor::fromRgb(row.textColour));
        label->setText(text);
        label->label()->setWordWrap(row.multiline);
        // Horizontal alignment comes from the row. Wrapped text starts at the top, and single
        // lines are centred vertically; for example, AlignLeft with multiline gives AlignLeft |
        // AlignTop.
        label->label()->setAlignment(row.align | (row.multiline ? Qt::AlignTop : Qt::AlignVCenter));
        control = label;
        break;
    }
    case Kind::Slider:
        control = new Slider(parent);
        window.registerMember(name, control);
        break;
    case Kind::HelpButton:
        control = new HelpButton(parent);
        window.registerMember(name, control);
        break;
    }

    control->applyDesign(name, QRect(row.left, row.top, row.width, row.height), row.locks, row.tab, row.enabled,
                         row.visible);
    control->setTransparent(row.transparent);
    // The help button keeps its own font, because its paintEvent sets a bold 16-pixel size.
    if (row.kind != Kind::HelpButton)
        control->setFont(uiFont(row.font, row.fontSize));
    return *control;
}

} // namespace settingswin
