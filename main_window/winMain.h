#pragma once
// The main window: the side bar of options on the left, the text area on the
// right, the title strip with the run and remove canvases above it, the
// toolbar and the one-shot timer of the new-version notice. Its controls are
// built from one table (winMain.cpp) and found again by name.
#include "main_window/toolMain.h"
#include "platform/WindowKit.h"

#include <QPointer>
#include <QStringList>
#include <QTextDocument>

#include <functional>
#include <memory>

namespace textarea {
class MainTextArea;
} // namespace textarea
class HelpButton;
class MenuItem;

class winMain : public platform::ProgramWindow {
public:
    // Builds the window: its own settings (Layout), then its controls
    // (CreateControls). Opening comes with open().
    winMain();
    ~winMain() override;

    // The window's single shared instance, built, opened and shown when
    // there is none; a closed window counts as gone at once.
    static winMain *instance();

    // Puts the selection, else the whole text, on the clipboard; beeps when
    // both are empty.
    void doKopiujTekst();
    // The text area takes the font size and the spell checking of prefs.
    void refreshTextArea();
    // Repaints the side bar and the separator in the present appearance.
    void odświeżWygląd();

    // Construction hooks.
    void Layout();
    void CreateControls();
    void CreateControls0();

    // Control accessors, in creation order. Each finds its control by name
    // and checks its kind (platform::Window::find).
    platform::TextArea &myTextArea() const;
    textarea::MainTextArea &myTextAreaWidget() const;
    platform::PushButton &pbDodajTwarde() const;
    platform::PushButton &pbWklej() const;
    platform::PushButton &pbKopiuj() const;
    platform::Canvas &canSidebar() const;
    platform::PushButton &pbWIFI() const;
    platform::PushButton &pbWarning() const;
    platform::PushButton &pbNBSvar() const;
    platform::PushButton &pbNBSphrase() const;
    platform::CheckBox &cbWifiFix() const;
    platform::CheckBox &cbWIFI() const;
    platform::CheckBox &cbModify() const;
    platform::CheckBox &cbRemoveNBSpl() const;
    platform::CheckBox &cbRemoveNBS() const;
    platform::CheckBox &cbNBSvar() const;
    platform::CheckBox &cbNBSphraseFix() const;
    platform::CheckBox &cbNBSphrase() const;
    platform::CheckBox &cbNBSone() const;
    platform::CheckBox &cbNBSnumbers() const;
    platform::CheckBox &cbNBS() const;
    HelpButton &pbHelp() const;
    platform::CheckBox &cbIgnoreHTML() const;
    platform::Canvas &canSeparator() const;
    platform::Label &labTitle() const;
    toolMain &mainToolbar() const;
    platform::Canvas &canDoIt() const;
    platform::Timer &timer_updateShow() const;
    platform::Canvas &canRemove() const;

    // Event handlers, named after control and event, in creation order.
    void myTextArea_TextChanged(platform::TextArea &area);
    void myTextArea_Opening(platform::TextArea &area);
    void pbDodajTwarde_Pressed(platform::PushButton &button);
    void pbWklej_Pressed(platform::PushButton &button);
    void pbKopiuj_Pressed(platform::PushButton &button);
    void canSidebar_Paint(platform::Canvas &canvas, platform::Graphics &g, const std::vector<QRect> &areas);
    bool canSidebar_MouseDown(platform::Canvas &canvas, std::int64_t x, std::int64_t y);
    void canSidebar_MouseDrag(platform::Canvas &canvas, std::int64_t x, std::int64_t y);
    void pbWIFI_Pressed(platform::PushButton &button);
    void pbWarning_Pressed(platform::PushButton &button);
    void pbNBSvar_Pressed(platform::PushButton &button);
    void pbNBSphrase_Pressed(platform::PushButton &button);
    void cbWifiFix_ValueChanged(platform::CheckBox &box);
    void cbWifiFix_Opening(platform::CheckBox &box);
    void cbWIFI_ValueChanged(platform::CheckBox &box);
    void cbWIFI_Opening(platform::CheckBox &box);
    void cbModify_ValueChanged(platform::CheckBox &box);
    void cbModify_Opening(platform::CheckBox &box);
    void cbRemoveNBSpl_ValueChanged(platform::CheckBox &box);
    void cbRemoveNBSpl_Opening(platform::CheckBox &box);
    void cbRemoveNBS_ValueChanged(platform::CheckBox &box);
    void cbRemoveNBS_Opening(platform::CheckBox &box);
    void cbNBSvar_ValueChanged(platform::CheckBox &box);
    void cbNBSvar_Opening(platform::CheckBox &box);
    void cbNBSphraseFix_ValueChanged(platform::CheckBox &box);
    void cbNBSphraseFix_Opening(platform::CheckBox &box);
    void cbNBSphrase_ValueChanged(platform::CheckBox &box);
    void cbNBSphrase_Opening(platform::CheckBox &box);
    void cbNBSone_ValueChanged(platform::CheckBox &box);
    void cbNBSone_Opening(platform::CheckBox &box);
    void cbNBSnumbers_ValueChanged(platform::CheckBox &box);
    void cbNBSnumbers_Opening(platform::CheckBox &box);
    void cbNBS_ValueChanged(platform::CheckBox &box);
    void cbNBS_Opening(platform::CheckBox &box);
    void pbHelp_Pressed(HelpButton &button);
    void cbIgnoreHTML_ValueChanged(platform::CheckBox &box);
    void cbIgnoreHTML_Opening(platform::CheckBox &box);
    void canSeparator_Paint(platform::Canvas &canvas, platform::Graphics &g, const std::vector<QRect> &areas);
    void mainToolbar_Pressed(toolMain &toolbar, platform::ToolbarButton &item);
    void canDoIt_Paint(platform::Canvas &canvas, platform::Graphics &g, const std::vector<QRect> &areas);
    bool canDoIt_MouseDown(platform::Canvas &canvas, std::int64_t x, std::int64_t y);
    void canDoIt_Pressed(platform::Canvas &canvas);
    void timer_updateShow_Action(platform::Timer &timer);
    void canRemove_Paint(platform::Canvas &canvas, platform::Graphics &g, const std::vector<QRect> &areas);
    bool canRemove_MouseDown(platform::Canvas &canvas, std::int64_t x, std::int64_t y);
    void canRemove_Pressed(platform::Canvas &canvas);

    // Menu-item accessors: the item of that name in the window's own menu
    // bar (nullptr when the bar shows none); without a menu bar they raise
    // rt::NilObjectException. Names ending in "…" or holding a no-break
    // space drop those characters here.
    MenuItem *PomocMenu() const;
    MenuItem *UntitledSeparator2() const;
    MenuItem *PomocSprawdźczyjestnowawersja() const;
    MenuItem *PomocWyślijuwagioSpinaczuriraza() const; // "PomocWyślijuwagio\u00A0Spinaczuriraza"
    MenuItem *PomocPomocRovoveririraza() const;
    MenuItem *EditMenu() const;
    MenuItem *EditSelectAll() const;
    MenuItem *EditSeparator2() const;
    MenuItem *EditClear() const;
    MenuItem *EditPaste() const;
    MenuItem *EditCopy() const;
    MenuItem *EditCut() const;
    MenuItem *EditSeparator1() const;
    MenuItem *EditUndo() const;
    MenuItem *FileMenu() const;
    MenuItem *PlikWyzerujustawienia() const; // "PlikWyzerujustawienia…"
    MenuItem *UntitledSeparator1() const;
    MenuItem *PlikPreferencje() const;
    MenuItem *UntitledSeparator0() const;
    MenuItem *PlikZamknijokno() const;
    MenuItem *UntitledSeparator() const;
    MenuItem *PlikOtwórzSpinaczriraza() const;
    MenuItem *UntitledSeparator3() const;
    MenuItem *PlikSpinaczriraza() const; // "PlikSpinaczriraza…"
    MenuItem *UntitledSeparator4() const;
    MenuItem *PlikZakończSpinaczriraza() const;

    // A whole text from another program takes the place of the area's, as
    // one step of Undo, in its turn after what was done before it. A newer
    // one takes the place of one that still waits its turn (not yet begun),
    // so of texts that come while the area is busy only the latest is
    // built, and the inputs given between them keep their order.
    void takeTextFromOutside(const QString &text);

protected:
    void Event_Opening() override;
    bool Event_CancelClosing(bool appQuitting) override;
    void Event_Closing() override;
    void Event_Moved() override;
    void Event_Resizing() override;

private:
    MenuItem *menuItem(const QString &name) const;
    // The text area's whole text, and its replacement as one undoable step
    // (none when the text made from `before`, the whole text, is the same).
    QString areaText() const;
    void setAreaText(const QString &before, const QString &text);
    // The run and remove commands of the canvases, the toolbar and the button.
    // Each acts on the text as it stands when what was done before it has
    // ended (MainTextArea::act): a large text is converted away from the UI
    // thread, and put into the area by a build of its own.
    void runAction();
    void removeAction();
    void runNow();
    void removeNow();
    // Converts the area's large text on another thread, the area's inputs
    // held meanwhile, then puts the result in: when the text has changed by
    // other means, the run goes to the text as it is then.
    void convertAway();
    // The same for any change: on another thread, the area's text is made
    // and work given it, which tells whether its result changes the text;
    // finish, on the UI thread, gives the result. again acts instead on a
    // text changed meanwhile by other means.
    void changeAway(std::function<void()> again, std::function<bool(const QString &before)> work,
                    std::function<QString()> finish);
    // The text from another program that waits its turn in the area, while
    // it waits (until its turn begins).
    std::weak_ptr<QString> m_outsideWaiting;
    // The document and its revision that a conversion away began from.
    QPointer<QTextDocument> m_convertedDocument;
    int m_convertedRevision = 0;
    // Background and title colours of the light or dark appearance.
    void applyAppearance();
    void paintPicture(platform::Canvas &canvas, platform::Graphics &g, const QPixmap &picture,
                      const char *missingMessage);
    // Opens a sheet of the main window, or journals that it does not exist yet.
    void showSheet(const std::function<QWidget *()> &accessor, const char *name);
};
