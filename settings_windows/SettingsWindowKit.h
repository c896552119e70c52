#pragma once
// What the preferences window and the placeholder sheet share: one row of a
// control table and the control it makes.
#include "app/Desktop.h"
#include "platform/Controls.h"
#include "settings/AES.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace settingswin {

enum class Kind { PushButton, CheckBox, Label, Slider, HelpButton };

inline constexpr unsigned L = platform::LockLeft, T = platform::LockTop, R = platform::LockRight,
                          B = platform::LockBottom;
inline constexpr QRgb kBlack = 0x000000;
inline constexpr QRgb kGrey = 0x929292; // red, green and blue 146

// One control of a window, in the content area's coordinates.
struct Row {
    const char *name;
    Kind kind;
    int left, top, width, height;
    unsigned locks;
    int tab;
    bool enabled;
    bool visible;
    bool transparent;
    const char16_t *text;     // caption, or the label's text, shown as written
    platform::FontRole font;
    int fontSize;             // pixels; 0: the role's own size
    Qt::Alignment align;      // labels
    bool multiline;           // labels: the text wraps
    QRgb textColour;          // labels
};

// Makes the row's control in the window's content area, registers it under
// its name and applies the row; a label takes its text colour first.
platform::Control &createControl(platform::Window &window, const Row &row);

} // namespace settingswin
