#pragma once
// The main window's toolbar: "remove hard spaces" and "process the text".
#include "platform/Controls.h"

class toolMain : public platform::Toolbar {
public:
    // Runs Constructor: the toolbar holds its two buttons from the start.
    toolMain();

    // Builds toolREMOVE, then toolDOIT; each is stored before its settings
    // are made and appended after them.
    void Constructor();

    platform::ToolbarButton *toolREMOVE = nullptr;
    platform::ToolbarButton *toolDOIT = nullptr;
};
