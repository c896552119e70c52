#pragma once
// The preferences window: the point size of the main text area on a slider
// from 11 to 17, spell-check underlining there, and hard spaces written as
// "&nbsp;". A small document window of fixed size, placed from geometry slot
// 2. Its controls are built from one table (winPrefs.cpp).
#include "platform/WindowKit.h"

#include <QStringList>

class HelpButton;
namespace platform {
class Slider;
}

class winPrefs : public platform::ProgramWindow {
public:
    // Builds the window: its own settings (Layout), then its controls
    // (CreateControls). Opening comes with open().
    winPrefs();
    ~winPrefs() override;

    // The window's single shared instance, built, opened and shown when
    // there is none; a closed window counts as gone at once.
    static winPrefs *instance();

    // Construction hooks.
    void Layout();
    void CreateControls();
    void CreateControls0();

    // Control accessors, in creation order; each finds its control by name.
    platform::CheckBox &cbUżywajNBSP() const;
    platform::CheckBox &cbSpellcheck() const;
    platform::Label &Label1() const;
    platform::Slider &slFontSize() const;
    platform::Label &Label2() const;
    platform::Label &Label3() const;
    HelpButton &pbHelp() const;

    // Event handlers, in the same order of controls.
    void cbUżywajNBSP_ValueChanged(platform::CheckBox &box);
    void cbSpellcheck_ValueChanged(platform::CheckBox &box);
    void slFontSize_Opening(platform::Slider &slider);
    void slFontSize_ValueChanged(platform::Slider &slider);
    void pbHelp_Pressed(HelpButton &button);

protected:
    void Event_Opening() override;
    void Event_Moved() override;
    bool Event_CancelClosing(bool appQuitting) override;
    // Escape closes the window; the settings stay as the controls set them.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // An open main window takes the font size and underlining of prefs.
    void applyToMainWindow();
};
