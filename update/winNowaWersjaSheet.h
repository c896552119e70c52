#pragma once
// The version-info sheet over the new-version window: the release or the
// beta version-info page of the maker's server in a viewer, closed by "OK"
// or Escape. One shared instance, gone once closed. Its record is its
// meta-object, as for the new-version window.
#include "platform/WindowKit.h"
#include "update/UpdateControls.h"

#include <QStringList>

class winNowaWersjaSheet : public platform::ProgramWindow {
    Q_OBJECT
    Q_CLASSINFO("DefaultEvent", "Opening")
    Q_CLASSINFO("Hidden", "CreateControls0")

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
    Q_INVOKABLE void Layout();
    Q_INVOKABLE void CreateControls();
    Q_INVOKABLE void CreateControls0();

    // Control accessors; never nullptr.
    Q_INVOKABLE platform::PushButton *PushButton1() const;
    Q_INVOKABLE updatewin::RectangleControl *Rectangle1() const;
    Q_INVOKABLE updatewin::HTMLViewer *HTMLinfo() const;
    Q_INVOKABLE platform::Label *labInfo() const;

    // Handlers.
    Q_INVOKABLE void PushButton1_Pressed(platform::PushButton *button);
    Q_INVOKABLE void HTMLinfo_DocumentComplete(updatewin::HTMLViewer *viewer, const QString &url);
    Q_INVOKABLE void HTMLinfo_TitleChanged(updatewin::HTMLViewer *viewer, const QString &title);
    // The key as text; Escape closes the sheet. Never claims the key.
    Q_INVOKABLE bool Event_KeyDown(const QString &key);
    // The sheet's opening: its title and the page the beta warning chooses.
    Q_INVOKABLE void Event_Opening() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Whether the class handles the window event of that name.
    Q_INVOKABLE bool IsEventImplemented(const QString &name) const;
};
