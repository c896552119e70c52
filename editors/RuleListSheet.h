#pragma once
// The rule-list editor sheets of the main window: one design in three
// variants. winPhrase edits the phrases joined with hard spaces, winWiFi the
// hyphenated terms whose hyphen becomes non-breaking, winModify the
// replacement pairs. A sheet works on its own copy of the list in its list
// box and writes it into prefs only when the user presses OK. Each opening
// builds a new sheet from the settings as they stand.
#include "platform/WindowKit.h"
#include "platform/ListControls.h"

#include <QSize>
#include <QStringList>

#include <functional>

class HelpButton;
struct SheetDesign;

// Which list a sheet edits and how it tells it apart from the others.
struct SheetVariant {
    enum class List { Phrases, Terms, Pairs };
    List list;
    platform::HandledEvents events; // the class's short name and the window events it handles
    const char16_t *title;          // the sheet's window title
    const char *listBoxName;        // "lbPhrase"
    const char16_t *info;           // the text of labInfo
    const char16_t *newRow;         // the text of a row added with the add segment
    const char *helpPage;           // the help page key
    const SheetDesign *design;      // window size and control geometry
};

class RuleListSheet : public platform::ProgramWindow {
public:
    explicit RuleListSheet(const SheetVariant &variant);
    ~RuleListSheet() override;

    const SheetVariant &variant() const { return m_variant; }

    // Construction hooks.
    void Layout();
    void CreateControls();
    void CreateControls0();

    // Control accessors, in creation order; the list box is lbPhrase,
    // lbWiFi or lbModify.
    platform::PushButton &pbOK() const;
    platform::PushButton &pbCancel() const;
    platform::ListBox &listBox() const;
    platform::Label &labInfo() const;
    platform::SegmentedButton &sbAddRemove() const;
    HelpButton &pbHelp() const;

    // Event handlers.
    void pbOK_Pressed(platform::PushButton &button);
    void pbCancel_Pressed(platform::PushButton &button);
    void list_SelectionChanged(platform::ListBox &list);
    void list_DoublePressed(platform::ListBox &list);
    void list_DraftRemoved(platform::ListBox &list);
    void sbAddRemove_Pressed(platform::SegmentedButton &button, std::int64_t segmentIndex);
    void sbAddRemove_Opening(platform::SegmentedButton &button);
    void pbHelp_Pressed(HelpButton &button);

    // Methods: filling the list box, adding and removing rows, the segments.
    void populate();
    void addRow();
    void removeRows();
    void checkButtons();

protected:
    void Event_Opening() override;
    QString memberName(const char *rowName) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QStringList &ruleList() const;
    void rebuildList();
    void rebuildPairs();

    const SheetVariant &m_variant;
    bool m_removingRows = false;
};

// ---- The three sheets ------------------------------------------------------------

class winPhrase : public RuleListSheet {
public:
    winPhrase();
    // The open sheet, or a new one, built and opened but not yet shown.
    static winPhrase *instance();
    platform::ListBox &lbPhrase() const { return listBox(); }
    void lbPhrase_populate() { populate(); }
    void addPhrase() { addRow(); }
    void removePhrase() { removeRows(); }
};

class winWiFi : public RuleListSheet {
public:
    winWiFi();
    static winWiFi *instance();
    platform::ListBox &lbWiFi() const { return listBox(); }
    void lbWifi_populate() { populate(); }
    void addWifi() { addRow(); }
    void removeWifi() { removeRows(); }
};

class winModify : public RuleListSheet {
public:
    winModify();
    static winModify *instance();
    platform::ListBox &lbModify() const { return listBox(); }
    void lbModify_populate() { populate(); }
    void addModify() { addRow(); }
    void removeModify() { removeRows(); }
};
