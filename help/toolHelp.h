#pragma once
// The help window's toolbar: back, forward, a flexible space and home.
// Tab reaches the three buttons; Alt+Left, Alt+Right and Alt+Home press them.
#include "platform/Controls.h"

class toolHelp : public platform::Toolbar {
public:
    // Runs Constructor: the toolbar holds its four items from the start.
    toolHelp();

    // Builds the items in toolbar order; each is stored before its settings
    // are made and appended after them.
    void Constructor();

    // The framework's toolbar-button styles used here.
    static constexpr int kPushButton = 0;
    static constexpr int kFlexibleSpace = 6;

    platform::ToolbarButton *toolHelpBack = nullptr;
    platform::ToolbarButton *toolHelpForward = nullptr;
    platform::ToolbarButton *ToolItem3 = nullptr;
    platform::ToolbarButton *toolHelpHome = nullptr;

    // Raised once by the window as it opens.
    platform::Event<void(toolHelp &)> Opening;
};
