#pragma once
// The new-version window: offers a newer version for download (mode 0) or,
// after a check the user asked for, says that the running version is the
// newest (mode 1). One shared instance, built and opened on first use and
// gone once closed. Its controls are built from one table (winNowaWersja.cpp).
#include "platform/Controls.h"
#include "update/UpdateControls.h"

#include <QStringList>

#include <cstdint>

class winNowaWersja : public platform::Window {
public:
    winNowaWersja();
    ~winNowaWersja() override;

    // The window, built and opened (not shown) when none is open.
    static winNowaWersja *instance();
    // The open window, or nullptr; builds nothing.
    static winNowaWersja *openInstance();

    // Construction hooks.
    void Layout();
    void CreateControls();
    void CreateControls0();

    // Control accessors, in creation order.
    updatewin::LogoCanvas &can_QOR() const;
    updatewin::GroupBox &GroupBox1() const;
    platform::Label &lbMain() const;
    platform::Label &lbInfo() const;
    platform::PushButton &pbUpdate() const;
    platform::PushButton &pbCancel() const;
    updatewin::LinkLabel &labMore() const;
    platform::CheckBox &cbUpdate() const;
    platform::PushButton &pbClose() const;
    platform::Label &lbInfoBeta() const;

    // Control event handlers.
    void can_QOR_MouseExit(updatewin::LogoCanvas &canvas);
    void can_QOR_MouseEnter(updatewin::LogoCanvas &canvas);
    bool can_QOR_MouseDown(updatewin::LogoCanvas &canvas, std::int64_t x, std::int64_t y);
    void can_QOR_Paint(updatewin::LogoCanvas &canvas, platform::Graphics &g, const std::vector<QRect> &areas);
    void pbUpdate_Pressed(platform::PushButton &button);
    void pbCancel_Pressed(platform::PushButton &button);
    bool labMore_MouseDown(updatewin::LinkLabel &label, std::int64_t x, std::int64_t y);
    void labMore_MouseEnter(updatewin::LinkLabel &label);
    void labMore_MouseExit(updatewin::LinkLabel &label);
    void cbUpdate_Opening(platform::CheckBox &box);
    void cbUpdate_ValueChanged(platform::CheckBox &box);
    void pbClose_Pressed(platform::PushButton &button);

    // Shows the button set of mode.
    void odśwież();

    // The opening has run to its end.
    bool otwarte = false;
    // 0: a newer version is offered; 1: the running version is the newest.
    std::int64_t mode = 0;

    // "control_Event" for each handler attached, in order.
    QStringList hookups() const { return m_hookups; }

    // The download page and the maker's home page.
    static QString downloadAddress();
    static QString homeAddress();

protected:
    void Event_Opening() override;
    void closeEvent(QCloseEvent *event) override;
    // Return presses the visible default button, Escape "Anuluj".
    void keyPressEvent(QKeyEvent *event) override;

private:
    void attachEvents(const char *control);
    QStringList m_hookups;
};
