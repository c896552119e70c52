#pragma once
// The placeholder sheet of the main window: which runs count as variables
// for the hard space after a variable, "%..." (prefs.varA) and "{...}"
// (prefs.varB). Built afresh for each opening; the boxes write their setting
// at once. Its controls are built from one table (winVariables.cpp).
#include "platform/WindowKit.h"

#include <QStringList>

class HelpButton;

class winVariables : public platform::ProgramWindow {
public:
    winVariables();
    ~winVariables() override;

    // The sheet's instance, built and opened (not shown) when none is open;
    // a closed sheet counts as gone at once.
    static winVariables *instance();

    // Construction hooks.
    void Layout();
    void CreateControls();
    void CreateControls0();

    // Control accessors, in creation order.
    platform::PushButton &pbOK() const;
    platform::PushButton &pbCancel() const;
    platform::Label &labInfo() const;
    HelpButton &pbHelp() const;
    platform::CheckBox &cbJava() const;
    platform::CheckBox &cbXcode() const;
    platform::Label &Label1() const;
    platform::Label &Label2() const;
    platform::CheckBox &cbHTML() const;
    platform::Label &Label3() const;
    platform::Label &Label4() const;
    platform::Label &Label5() const;
    platform::Label &Label6() const;

    // Event handlers.
    void pbOK_Pressed(platform::PushButton &button);
    void pbCancel_Pressed(platform::PushButton &button);
    void pbHelp_Pressed(HelpButton &button);
    void cbJava_ValueChanged(platform::CheckBox &box);
    void cbXcode_ValueChanged(platform::CheckBox &box);

protected:
    void Event_Opening() override;
    void Event_Closing() override;
    // Return presses "OK", Escape "Anuluj".
    void keyPressEvent(QKeyEvent *event) override;
};
