#pragma once
// The about window: the program's icon, its name, the running version and
// the notice of rights. A small window of fixed size that opens on the first
// screen, a little above its middle, and is not remembered.
#include "platform/WindowKit.h"

#include <QStringList>
#include <vector>

class winAbout : public platform::ProgramWindow {
public:
    winAbout();
    ~winAbout() override;

    // The window's single shared instance, built, opened and shown when
    // there is none; a closed window counts as gone at once.
    static winAbout *instance();

    // Construction hooks.
    void Layout();
    void CreateControls();
    void CreateControls0();

    // Control accessors, in creation order; each finds its control by name.
    platform::Label &Label1() const;
    platform::Label &lbVersion() const;
    platform::Label &Label3() const;
    platform::Canvas &Canvas1() const;
    platform::Label &Label4() const;

    void Canvas1_Paint(platform::Canvas &canvas, platform::Graphics &g, const std::vector<QRect> &areas);

    // Where the window opens for a window of this size on a first screen
    // whose usable area has this size (its panels not counted).
    static QPoint openingPlace(int availableWidth, int availableHeight, const QSize &window);

protected:
    void Event_Opening() override;
    // Escape closes the window.
    void keyPressEvent(QKeyEvent *event) override;
};
