#pragma once
// The new-version window: offers a newer version for download (mode 0) or,
// after a check the user asked for, says that the running version is the
// newest or that the check failed (mode 1, "Zamknij" alone). One shared
// instance, built and opened on first use and gone once closed. Its controls
// are built from one table (winNowaWersja.cpp).
//
// The class's record is its meta-object: the two properties, its own members
// callable by name in declaration order and its
// default event. Members the record marks hidden are listed under "Hidden".
#include "platform/WindowKit.h"
#include "update/UpdateControls.h"

#include <QStringList>

#include <vector>

class winNowaWersja : public platform::ProgramWindow {
    Q_OBJECT
    Q_CLASSINFO("DefaultEvent", "Opening")
    Q_CLASSINFO("Hidden", "CreateControls0")
    Q_PROPERTY(bool otwarte MEMBER otwarte)
    Q_PROPERTY(qint64 mode MEMBER mode)

public:
    winNowaWersja();
    ~winNowaWersja() override;

    // The window, built and opened (not shown) when none is open.
    static winNowaWersja *instance();
    // The open window, or nullptr; builds nothing.
    static winNowaWersja *openInstance();

    // Construction hooks.
    Q_INVOKABLE void Layout();
    Q_INVOKABLE void CreateControls();
    Q_INVOKABLE void CreateControls0();

    // Control accessors, in creation order. Never nullptr: a missing control
    // raises rt::NilObjectException.
    Q_INVOKABLE updatewin::LogoCanvas *can_QOR() const;
    Q_INVOKABLE updatewin::GroupBox *GroupBox1() const;
    Q_INVOKABLE platform::Label *lbMain() const;
    Q_INVOKABLE platform::Label *lbInfo() const;
    Q_INVOKABLE platform::PushButton *pbUpdate() const;
    Q_INVOKABLE platform::PushButton *pbCancel() const;
    Q_INVOKABLE updatewin::LinkLabel *labMore() const;
    Q_INVOKABLE platform::CheckBox *cbUpdate() const;
    Q_INVOKABLE platform::PushButton *pbClose() const;
    Q_INVOKABLE platform::Label *lbInfoBeta() const;

    // Control event handlers, each given the control that raised the event.
    Q_INVOKABLE void can_QOR_MouseExit(updatewin::LogoCanvas *canvas);
    Q_INVOKABLE void can_QOR_MouseEnter(updatewin::LogoCanvas *canvas);
    Q_INVOKABLE bool can_QOR_MouseDown(updatewin::LogoCanvas *canvas, qint64 x, qint64 y);
    Q_INVOKABLE void can_QOR_Paint(updatewin::LogoCanvas *canvas, platform::Graphics *g,
                                   const std::vector<QRect> &areas);
    Q_INVOKABLE void pbUpdate_Pressed(platform::PushButton *button);
    Q_INVOKABLE void pbCancel_Pressed(platform::PushButton *button);
    Q_INVOKABLE bool labMore_MouseDown(updatewin::LinkLabel *label, qint64 x, qint64 y);
    Q_INVOKABLE void labMore_MouseEnter(updatewin::LinkLabel *label);
    Q_INVOKABLE void labMore_MouseExit(updatewin::LinkLabel *label);
    Q_INVOKABLE void cbUpdate_Opening(platform::CheckBox *box);
    Q_INVOKABLE void cbUpdate_ValueChanged(platform::CheckBox *box);
    Q_INVOKABLE void pbClose_Pressed(platform::PushButton *button);

    // The window's opening: title, headline, place under the pointer.
    Q_INVOKABLE void Event_Opening() override;

private:
    // Whether the class handles the window event of that name.
    Q_INVOKABLE bool IsEventImplemented(const QString &name) const;

public:
    // Shows the button set of mode. The meta-object compiler reads ASCII
    // names only: the record spells it "odswiez".
#ifndef Q_MOC_RUN
    void odśwież();
#endif
    Q_INVOKABLE void odswiez();

    // What the window tells, each in one step: the mode, the headline, the
    // message, the more-info link, the beta warning and the buttons.
    // A newer version on offer: mode 0, "Pobierz" and "Anuluj".
    void offerNewVersion(const QString &announcement, bool beta);
    // The running version is the newest: mode 1, "Zamknij"; the beta
    // warning stays as it is.
    void tellNewest(const QString &message);
    // The check failed, for the reason given: mode 1, "Zamknij".
    void tellFailure(const QString &reason);

    // The opening has run to its end.
    bool otwarte = false;
    // 0: a newer version is offered; 1: "Zamknij" alone.
    qint64 mode = 0;

    // The download page and the maker's home page.
    static QString downloadAddress();
    static QString homeAddress();

protected:
    // Return presses the visible default button, Escape "Anuluj", or
    // "Zamknij" when it stands alone.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void present(qint64 newMode, const QString &headline, const QString &message, bool moreInfo, bool beta);
};
