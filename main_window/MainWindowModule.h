#pragma once
// The main window joins the program: the shell opens it as its default
// window and reaches it through App::windows.
class App;

namespace mainwindow {

// Fills the main window's entries of app.windows.
void join(App &app);

} // namespace mainwindow
