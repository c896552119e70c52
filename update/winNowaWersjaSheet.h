#pragma once
// The version-info sheet over the new-version window: the release or the
// beta version-info page of the maker's server in a viewer, closed by "OK"
// or Escape. One shared instance, gone once closed.
#include "platform/Controls.h"
#include "update/UpdateControls.h"

#include <QStringList>

class winNowaWersjaSheet : public platform::Window {
public:
    winNowaWersjaSheet();
    ~winNowaWersjaSheet() override;

    // The sheet, built and opened (not shown) when none is open.
    static winNowaWersjaSheet *instance();
    // The open sheet, or nullptr; builds nothing.
    static winNowaWersjaSheet *openInstance();
    // ShowModal(parent): attached to the parent, modal to it alone.
    static void showModal(winNowaWersjaSheet *sheet, QWidget *parent);

    // Construction hooks.
    void Layout();
    void CreateControls();
    void CreateControls0();

    // Control accessors.
    platform::PushButton &PushButton1() const;
    updatewin::RectangleControl &Rectangle1() const;
    updatewin::HTMLViewer &HTMLinfo() const;
    platform::Label &labInfo() const;

    // Handlers.
    void PushButton1_Pressed(platform::PushButton &button);
    void HTMLinfo_DocumentComplete(updatewin::HTMLViewer &viewer, const QString &url);
    void HTMLinfo_TitleChanged(updatewin::HTMLViewer &viewer, const QString &title);
    // The key as text; Escape closes the sheet. Never claims the key.
    bool Event_KeyDown(const QString &key);

    QStringList hookups() const { return m_hookups; }

protected:
    void Event_Opening() override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_hookups;
};
