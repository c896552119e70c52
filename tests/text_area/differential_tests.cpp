// The text area holding long paragraphs in chunks against a plain text edit
// holding them whole: the same random edits, by every way an edit comes in
// (keys, the Edit menu, the context menu, the clipboard, drops, a move by
// dragging, input methods, Undo and Redo, a new text), leave the same text,
// clipboard, cursor and selection after every step; Undo and Redo walk the
// same history. The chunks are small, so that nearly every step meets a
// soft break. Now and then a large paste, built away from the UI thread on
// the area, has the next steps given while it is built: on the area they
// wait and act in turn; now and then a row of large edits, each a whole
// text built away, whose texts Undo and Redo build again to the start and
// back.
//
// More seeds than the suite runs: scripts/text-area-fuzz.
#include "text_area/MainTextArea.h"
#include "text_area/TextAreaChunks.h"
#include "text_area_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>

using namespace textarea;

namespace {

constexpr qsizetype kLong = 160;
constexpr qsizetype kChunk = 24;

QString lineFeeds(QString text)
{
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// Both sides: the area in chunks and the plain edit, seen in positions of
// the text (the soft breaks left out).
class Side {
public:
    virtual ~Side() = default;
    virtual QPlainTextEdit &edit() = 0;
    virtual QString text() = 0;
    virtual int toText(int position) = 0;
    virtual int toDocument(int position) = 0;
    virtual void insertMime(const QMimeData *data) = 0;
    virtual void setWholeText(const QString &text) = 0;

    int position() { return toText(edit().textCursor().position()); }
    int anchor() { return toText(edit().textCursor().anchor()); }
    void select(int anchor, int position)
    {
        QTextCursor cursor(edit().document());
        cursor.setPosition(toDocument(anchor));
        cursor.setPosition(toDocument(position), QTextCursor::KeepAnchor);
        edit().setTextCursor(cursor);
    }
};

class ChunkedArea : public MainTextArea, public Side {
public:
    ChunkedArea()
    {
        setChunkSizes(kLong, kChunk);
        // The plain edit keeps its whole history, and so does the area, its
        // texts not shown kept as text alone past the budget and built
        // again when Undo or Redo comes to them: with no budget, every one.
        setUndoBudget(0);
    }
    using MainTextArea::setUndoBudget;
    QPlainTextEdit &edit() override { return *this; }
    QString text() override { return MainTextArea::text(); }
    int toText(int position) override { return textarea::textPosition(document(), position); }
    int toDocument(int position) override { return textarea::movedInText(document(), 0, position, true); }
    void insertMime(const QMimeData *data) override { insertFromMimeData(data); }
    void setWholeText(const QString &text) override { setText(text); }
    // The context menu as the area shows it.
    QMenu *menu() { return contextMenu(cursorRect().center()); }

    // What the chunks must keep, whatever the edit: each soft break has a
    // number of its own, no character of the text carries the mark, no
    // chunk is empty or over its bound, no soft break parts a character.
    // A chunk joined to the next by taking out text (a row of Delete over
    // the soft break) may grow to a long paragraph's size; text put in cuts
    // it to twice the chunk size again.
    QString brokenInvariant()
    {
        std::set<qint64> ids;
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
            const bool chunk = textarea::isSoftBreak(block) || textarea::isSoftBreak(block.next());
            if (textarea::isSoftBreak(block) && !ids.insert(textarea::softBreakId(block.charFormat())).second)
                return QStringLiteral("soft break copied at %1").arg(block.position());
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().hasProperty(textarea::kSoftBreakProperty))
                    return QStringLiteral("marked text at %1").arg(it.fragment().position());
            if (chunk && block.length() == 1)
                return QStringLiteral("empty chunk at %1").arg(block.position());
            if (block.length() - 1 > kLong)
                return QStringLiteral("chunk of %1 at %2").arg(block.length() - 1).arg(block.position());
            if (textarea::partsCharacter(block)) {
                QString d;
                for (QChar c : block.previous().text().right(6) + u'|' + block.text().left(6))
                    d += QStringLiteral(" %1").arg(c.unicode(), 0, 16);
                return QStringLiteral("character parted at %1:%2").arg(block.position()).arg(d);
            }
        }
        return QString();
    }

    // The blocks whose layout shows what an input method is composing.
    std::vector<int> preeditBlocks()
    {
        std::vector<int> blocks;
        for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
            if (!block.layout()->preeditAreaText().isEmpty())
                blocks.push_back(block.blockNumber());
        return blocks;
    }
};

class WholeEdit : public QPlainTextEdit, public Side {
public:
    QPlainTextEdit &edit() override { return *this; }
    QString text() override { return lineFeeds(document()->toRawText()); }
    int toText(int position) override { return position; }
    int toDocument(int position) override { return position; }
    void insertMime(const QMimeData *data) override { insertFromMimeData(data); }
    void setWholeText(const QString &text) override
    {
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        cursor.endEditBlock();
    }

protected:
    // Hard spaces copied as they are, as the area copies them.
    QMimeData *createMimeDataFromSelection() const override
    {
        auto *data = new QMimeData;
        data->setText(lineFeeds(textCursor().selectedText()));
        return data;
    }
};

void prepare(QPlainTextEdit &edit)
{
    edit.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    edit.resize(320, 240);
    edit.show();
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Once the area has shown a text built away and acted on what waited.
void settle(QPlainTextEdit &edit)
{
    auto *area = dynamic_cast<MainTextArea *>(&edit);
    if (area && area->isBusy()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !area->isBusy(); }, 120000)) << "a text built was never shown";
    }
}

// An Edit menu command, called by name as the menu bar calls it.
void menuCommand(QPlainTextEdit &edit, const char *command)
{
    QMetaObject::invokeMethod(&edit, command);
}

// One step of the user, done the same way on either side.
using Act = std::function<void(Side &)>;
struct Step {
    QString name;
    Act act;
    bool history = false; // Undo or Redo: may take a different share of it
};

void key(Side &side, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&side.edit(), k, modifiers);
}

void typeText(Side &side, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
    QApplication::sendEvent(&side.edit(), &press);
}

void contextAction(Side &side, const char *name)
{
    auto *area = dynamic_cast<ChunkedArea *>(&side);
    std::unique_ptr<QMenu> menu(area ? area->menu() : side.edit().createStandardContextMenu());
    auto *action = menu->findChild<QAction *>(QLatin1String(name));
    ASSERT_NE(action, nullptr) << name;
    if (action->isEnabled())
        action->trigger();
}

void inputMethod(Side &side, const QString &commit, int start, int length, const QString &preedit)
{
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit, start, length);
    QApplication::sendEvent(&side.edit(), &event);
}

// A drop of text from another program at a place of the text.
// A press of the mouse ends what an input method was composing.
void endComposing(Side &side)
{
    QTextDocument *document = side.edit().document();
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        if (block.layout()->preeditAreaText().isEmpty())
            continue;
        block.layout()->setPreeditArea(-1, QString());
        block.layout()->clearFormats();
        document->markContentsDirty(block.position(), block.length());
    }
}

// What a drag from another program that ends at point gives the editor.
void dropAt(Side &side, const QPoint &point, QMimeData &data)
{
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(side.edit().viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(side.edit().viewport(), &move);
    QDropEvent dropped(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(side.edit().viewport(), &dropped);
}

// A drop of text from another program, with the mouse at the point the
// area is given (the plain edit takes the drop where the area took it).
void dropFromOutside(Side &side, const QString &text, const std::shared_ptr<int> &landed,
                     const std::function<QPoint()> &pointInArea)
{
    QMimeData data;
    data.setText(text);
    if (dynamic_cast<MainTextArea *>(&side.edit()) == nullptr) {
        side.select(*landed, *landed);
        side.insertMime(&data);
        return;
    }
    dropAt(side, pointInArea(), data);
    *landed = side.position() - int(text.size());
}

// A drop at a place of the text. Where the mouse lands is the layout's
// business, and a paragraph laid out in chunks may put a place in
// mixed-direction text elsewhere on screen.
void drop(Side &side, int at, const QString &text, const std::shared_ptr<int> &landed)
{
    dropFromOutside(side, text, landed, [&side, at] {
        // The place in view, where the mouse can reach it; a drop takes the
        // cursor there, whatever was selected.
        side.select(at, at);
        side.edit().ensureCursorVisible();
        return side.edit().cursorRect().center();
    });
}

// A drop at the middle of the area, over whatever is selected there: the
// editor puts it in where it lands and takes nothing out.
void dropOverSelection(Side &side, const QString &text, const std::shared_ptr<int> &landed)
{
    dropFromOutside(side, text, landed, [&side] { return side.edit().viewport()->rect().center(); });
}

// The selection dragged to a place of the text outside it: what the editor
// does on a drop from itself, in one step, the text taking the format at its
// new place, the editor's cursor at the drop's place while the text goes in
// (a drop event made here cannot name its source, and the editor's own
// insertion asks the layout for the cursor before the step ends).
void dragMove(Side &side, int at)
{
    QPlainTextEdit &edit = side.edit();
    QTextCursor insertion(edit.document());
    insertion.setPosition(side.toDocument(at));
    const QString moved = side.text().mid(std::min(side.position(), side.anchor()),
                                          std::abs(side.position() - side.anchor()));
    QTextCursor selection = edit.textCursor();
    edit.setTextCursor(insertion);
    insertion.beginEditBlock();
    selection.removeSelectedText();
    insertion.insertText(moved);
    insertion.endEditBlock();
    edit.setTextCursor(insertion);
}

// A place between whole characters of text, near at.
int characterStart(const QString &text, int at)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    return finder.isAtBoundary() ? at : int(finder.toPreviousBoundary());
}

Step randomStep(std::mt19937 &random, const QString &text, int position, int anchor)
{
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const int size = int(text.size());
    const int place = characterStart(text, pick(size + 1));
    const int start = std::min(position, anchor);
    const unsigned roll = random() % 100;
    if (roll < 18) {
        static const QString typed[] = {
            QStringLiteral("a"),      QStringLiteral(" "),          QStringLiteral("\u00A0"), QStringLiteral("\u0301"),
            QStringLiteral("\u200D"), QStringLiteral("\U0001F600"), QStringLiteral("ż"),      QStringLiteral("\u2029"),
            QStringLiteral("\u2028"), QStringLiteral("א"),          QStringLiteral("\t"),
        };
        const QString t = typed[pick(std::size(typed))];
        return {QStringLiteral("type U+%1").arg(t.at(0).unicode(), 4, 16, QLatin1Char('0')),
                [t](Side &s) { typeText(s, t); }};
    }
    if (roll < 36) {
        struct Key {
            const char *name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        static const Key keys[] = {
            {"Return", Qt::Key_Return, Qt::NoModifier},
            {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
            {"Delete", Qt::Key_Delete, Qt::NoModifier},
            {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
            {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier},
            {"Left", Qt::Key_Left, Qt::NoModifier},
            {"Right", Qt::Key_Right, Qt::NoModifier},
            {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier},
            {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier},
            {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier},
            {"Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
            {"Ctrl+Shift+Home", Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier},
            {"Ctrl+Shift+End", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier},
            {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
            {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
            {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},
            {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
        };
        const Key k = keys[pick(std::size(keys))];
        return {QString::fromLatin1(k.name), [k](Side &s) { key(s, k.key, k.modifiers); }};
    }
    // A selection only where there is text to select.
    if (roll < 46 && size > 0) {
        const int other = random() % 2 ? place : characterStart(text, pick(size + 1));
        return {QStringLiteral("select %1..%2").arg(place).arg(other), [=](Side &s) { s.select(place, other); }};
    }
    if (roll < 52) {
        // Something copied elsewhere: a long line, a few short lines, a
        // paragraph separator, nothing.
        QString copied;
        switch (pick(4)) {
        case 0:
            copied = sampleText(random, 20 + pick(30), true);
            break;
        case 1:
            copied = sampleText(random, 2, true) + QStringLiteral("\r\n") + sampleText(random, 1, true);
            break;
        case 2:
            copied = QStringLiteral("p\u2029q");
            break;
        default:
            break;
        }
        return {QStringLiteral("clipboard %1").arg(copied.size()),
                [copied](Side &) { QGuiApplication::clipboard()->setText(copied); }};
    }
    if (roll < 62) {
        struct Menu {
            const char *name;
            std::function<void(QPlainTextEdit &)> act;
        };
        static const Menu items[] = {
            {"Edit > Cut", [](QPlainTextEdit &e) { menuCommand(e, "cut"); }},
            {"Edit > Copy", [](QPlainTextEdit &e) { menuCommand(e, "copy"); }},
            {"Edit > Paste", [](QPlainTextEdit &e) { menuCommand(e, "paste"); }},
            {"Edit > Delete",
             [](QPlainTextEdit &e) {
                 if (dynamic_cast<MainTextArea *>(&e))
                     menuCommand(e, "removeSelectedText");
                 else
                     e.textCursor().removeSelectedText();
             }},
            {"Edit > Select all", [](QPlainTextEdit &e) { menuCommand(e, "selectAll"); }},
        };
        const Menu m = items[pick(std::size(items))];
        return {QString::fromLatin1(m.name), [m](Side &s) { m.act(s.edit()); }};
    }
    if (roll < 68) {
        static const char *actions[] = {"edit-cut", "edit-copy", "edit-paste", "edit-delete", "select-all"};
        const char *name = actions[pick(std::size(actions))];
        return {QStringLiteral("context %1").arg(QLatin1String(name)), [name](Side &s) { contextAction(s, name); }};
    }
    if (roll < 72) {
        const QString dropped = random() % 2 ? QStringLiteral("d\ne") : sampleText(random, 1 + pick(40), true);
        return {QStringLiteral("drop %1 at %2").arg(dropped.size()).arg(place),
                [=, landed = std::make_shared<int>()](Side &s) { drop(s, place, dropped, landed); }};
    }
    if (roll < 75 && position != anchor && (place < start || place > std::max(position, anchor))) {
        return {QStringLiteral("drag to %1").arg(place), [=](Side &s) { dragMove(s, place); }};
    }
    if (roll < 84) {
        // A commit, maybe over a range around the cursor (counted after the
        // selection is gone), maybe with more being composed.
        static const QString commits[] = {QStringLiteral("x"), QStringLiteral("a\nb"), QStringLiteral("ąę"),
                                          QStringLiteral("\u2029"), QString()};
        const QString commit = commits[pick(std::size(commits))];
        const int after = size - std::abs(position - anchor);
        int from = random() % 2 ? 0 : -pick(4);
        from = std::max(from, -start);
        const int length = std::min(pick(4), after - start - from);
        const QString preedit = random() % 2 ? QStringLiteral("ko") : QString();
        return {
            QStringLiteral("input %1 at %2+%3 composing %4").arg(lineFeeds(commit)).arg(from).arg(length).arg(preedit),
            [=](Side &s) { inputMethod(s, commit, from, length, preedit); }};
    }
    if (roll < 86) {
        const QString text2 = sampleText(random, 3, true) + u'\n' + sampleText(random, 60, true);
        return {QStringLiteral("setText"), [text2](Side &s) { s.setWholeText(text2); }};
    }
    struct History {
        const char *name;
        std::function<void(Side &)> act;
    };
    static const History history[] = {
        {"Ctrl+Z", [](Side &s) { key(s, Qt::Key_Z, Qt::ControlModifier); }},
        {"Ctrl+Shift+Z", [](Side &s) { key(s, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Edit > Undo", [](Side &s) { menuCommand(s.edit(), "undo"); }},
        {"context edit-undo", [](Side &s) { contextAction(s, "edit-undo"); }},
        {"context edit-redo", [](Side &s) { contextAction(s, "edit-redo"); }},
    };
    const History h = history[pick(std::size(history))];
    return {QString::fromLatin1(h.name), h.act, true};
}

// A paste of more lines than go in at once, with the next steps given at
// once, while the area builds the text away: steps by keys, input methods
// and the Edit menu, which wait on the area and act in turn, and another
// program's copy to the clipboard, which a paste given before it does not
// see; not those of the mouse, which the area ignores meanwhile, nor a
// text from another program.
Step overlappingStep(std::mt19937 &random, const QString &text, int position, int anchor)
{
    QString large;
    for (int line = 0; line < 4200; ++line)
        large += sampleText(random, 1 + int(random() % 3), true) + u'\n';
    std::vector<Step> next;
    const unsigned count = 1 + random() % 4;
    QString name = QStringLiteral("large paste %1").arg(large.size());
    bool history = false;
    while (next.size() < count) {
        Step step = randomStep(random, text, position, anchor);
        static const char *const notWaiting[] = {"select", "context", "drop", "drag", "setText"};
        const bool mouseOrOutside = std::any_of(std::begin(notWaiting), std::end(notWaiting), [&](const char *kind) {
            return step.name.startsWith(QLatin1String(kind));
        });
        // An input method's commit, with nothing being composed and no range
        // to replace: planned on the text before the paste, a range could
        // reach outside the text the commit finds.
        const bool input = step.name.startsWith(QLatin1String("input"));
        if (mouseOrOutside || (input && (!step.name.endsWith(u' ') || !step.name.contains(QLatin1String(" at 0+0 ")))))
            continue;
        history = history || step.history;
        next.push_back(std::move(step));
    }
    // Now and then a paste among them, and another program's copy right
    // after it: the paste takes the clipboard as it was when given.
    if (random() % 2 == 0) {
        const QString copied = sampleText(random, 1 + int(random() % 3));
        const auto at = next.begin() + std::ptrdiff_t(random() % (next.size() + 1));
        next.insert(at, {Step{QStringLiteral("Ctrl+V"), [](Side &s) { key(s, Qt::Key_V, Qt::ControlModifier); }},
                         Step{QStringLiteral("clipboard %1").arg(copied.size()),
                              [copied](Side &) { QGuiApplication::clipboard()->setText(copied); }}});
    }
    for (const Step &step : next)
        name += QStringLiteral(" + ") + step.name;
    return {name,
            [large, next](Side &s) {
                QGuiApplication::clipboard()->setText(large);
                key(s, Qt::Key_V, Qt::ControlModifier);
                for (const Step &step : next)
                    step.act(s);
                settle(s.edit());
            },
            history};
}

// Lines enough that half of them go as a change of the whole text.
QString largeLines(std::mt19937 &random)
{
    QString text;
    for (int line = 0; line < 8400; ++line)
        text += sampleText(random, 1 + int(random() % 3), true) + u'\n';
    return text;
}

// A row of large edits, each a change of the whole text built away from
// the UI thread: the second half cut and pasted back, another program's
// text pasted over it, the second half typed over, then the whole, another
// program's text pasted after that, and everything deleted.
std::vector<Step> largeEditRow(const QString &other)
{
    const Step secondHalf{QStringLiteral("select the second half"), [](Side &s) {
                              const int size = int(s.text().size());
                              s.select(size / 2, size);
                          }};
    const Step all{QStringLiteral("Ctrl+A"), [](Side &s) { key(s, Qt::Key_A, Qt::ControlModifier); }};
    const Step pasteOther{QStringLiteral("paste another program's %1").arg(other.size()), [other](Side &s) {
                              QGuiApplication::clipboard()->setText(other);
                              key(s, Qt::Key_V, Qt::ControlModifier);
                          }};
    return {secondHalf,
            {QStringLiteral("Ctrl+X"), [](Side &s) { key(s, Qt::Key_X, Qt::ControlModifier); }},
            {QStringLiteral("Ctrl+V"), [](Side &s) { key(s, Qt::Key_V, Qt::ControlModifier); }},
            secondHalf,
            pasteOther,
            secondHalf,
            {QStringLiteral("type x"), [](Side &s) { typeText(s, QStringLiteral("x")); }},
            all,
            {QStringLiteral("type y"), [](Side &s) { typeText(s, QStringLiteral("y")); }},
            pasteOther,
            all,
            {QStringLiteral("Delete"), [](Side &s) { key(s, Qt::Key_Delete); }}};
}

// A large text, much of it or all selected, and the selection replaced by
// what a key types (a letter, a tab, a paragraph separator, a letter with
// Alt), by Return, by an input method's commit or composing, by Delete or
// the menus' cut and delete, or a drop over it; now and then a letter
// typed right after, which the editor puts into the same step. The area
// takes each as a change of the whole text, built away from the UI thread.
Step largeSelectionStep(std::mt19937 &random)
{
    QString large;
    for (int line = 0; line < 4200; ++line)
        large += sampleText(random, 1 + int(random() % 3), true) + u'\n';
    large += sampleText(random, 60, true);
    const int size = int(large.size());
    int from = 0, to = size;
    if (random() % 2) {
        from = characterStart(large, int(random() % 40));
        to = characterStart(large, size - int(random() % 40));
        if (random() % 2)
            std::swap(from, to);
    }
    const auto typing = [](const QString &t, Qt::Key k = Qt::Key_A, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [=](Side &s) {
            QKeyEvent press(QEvent::KeyPress, k, m, t);
            QApplication::sendEvent(&s.edit(), &press);
        };
    };
    struct Way {
        const char *name;
        Act act;
    };
    const Way ways[] = {
        {"type Q", typing(QStringLiteral("Q"))},
        {"Tab", typing(QStringLiteral("\t"), Qt::Key_Tab)},
        {"type U+2029", typing(QStringLiteral("\u2029"))},
        {"type U+2028", typing(QStringLiteral("\u2028"))},
        {"Alt+x", typing(QStringLiteral("x"), Qt::Key_X, Qt::AltModifier)},
        {"Return", [](Side &s) { key(s, Qt::Key_Return); }},
        {"keypad Enter", [](Side &s) { key(s, Qt::Key_Enter, Qt::KeypadModifier); }},
        {"Ctrl+Return", [](Side &s) { key(s, Qt::Key_Return, Qt::ControlModifier); }},
        {"input ąę", [](Side &s) { inputMethod(s, QStringLiteral("ąę"), 0, 0, QString()); }},
        {"input x composing ko", [](Side &s) { inputMethod(s, QStringLiteral("x"), 0, 0, QStringLiteral("ko")); }},
        {"input composing ko", [](Side &s) { inputMethod(s, QString(), 0, 0, QStringLiteral("ko")); }},
        // Over a range from before the selection, where there is text before.
        {"input a\nb at -1+0", [back = std::min(from, to) > 0 ? -1 : 0](
                                   Side &s) { inputMethod(s, QStringLiteral("a\nb"), back, 0, QString()); }},
        {"Delete", [](Side &s) { key(s, Qt::Key_Delete); }},
        {"context edit-delete", [](Side &s) { contextAction(s, "edit-delete"); }},
        {"context edit-cut", [](Side &s) { contextAction(s, "edit-cut"); }},
        {"context edit-paste", [](Side &s) { contextAction(s, "edit-paste"); }},
        {"Edit > Cut", [](Side &s) { menuCommand(s.edit(), "cut"); }},
        {"drop", [landed = std::make_shared<int>()](Side &s) { dropOverSelection(s, QStringLiteral("d\ne"), landed); }},
    };
    const Way &way = ways[random() % std::size(ways)];
    const bool letterAfter = random() % 2;
    return {QStringLiteral("large text, select %1..%2, %3%4")
                .arg(from)
                .arg(to)
                .arg(QLatin1String(way.name), letterAfter ? QStringLiteral(", type R") : QString()),
            [=, act = way.act](Side &s) {
                s.setWholeText(large);
                s.select(from, to);
                act(s);
                if (letterAfter)
                    typeText(s, QStringLiteral("R"));
            }};
}

class Differential {
public:
    Differential()
    {
        prepare(m_area);
        prepare(m_whole);
    }

    void start(const QString &text)
    {
        m_area.setText(text);
        m_whole.setPlainText(text);
        m_area.document()->clearUndoRedoStacks();
        m_whole.document()->clearUndoRedoStacks();
        m_area.select(0, 0);
        m_whole.select(0, 0);
        m_first = text;
        m_trail.clear();
        m_shown = {qHash(text)};
    }

    // Runs a step on both sides; false (with the failure reported) when
    // they part.
    bool run(const Step &step)
    {
        m_trail += QStringLiteral(" | ") + step.name;
        if (m_trail.size() > 600)
            m_trail = QStringLiteral("…") + m_trail.right(600);
        // An input method's composing ends with any other step: keys go to
        // the input method then, and a press of the mouse ends it.
        if (!step.name.startsWith(QLatin1String("input"))) {
            endComposing(m_area);
            endComposing(m_whole);
        }
        const QString clipboard = clipboardText();
        const QString areaBefore = m_area.text();
        step.act(m_area);
        // A large text the step put in is shown once built.
        settle(m_area);
        const QString areaClipboard = clipboardText();
        QGuiApplication::clipboard()->setText(clipboard);
        step.act(m_whole);
        QApplication::processEvents();
        bool shown = true;
        if (step.history && !m_exactHistory) {
            // Undo or Redo shows a text that some step left before, or the
            // one the plain edit shows, never another (see
            // walkHistoryTogether and checkShownTexts).
            shown = !m_checkShown || m_shown.contains(qHash(m_area.text())) || m_area.text() == m_whole.text();
            EXPECT_TRUE(shown) << "a text no step left: " << m_area.text().toStdString() << where();
            walkHistoryTogether(
                step.name.contains(QLatin1String("Shift+Z")) || step.name.contains(QLatin1String("redo")), areaBefore);
        }
        m_shown.insert(qHash(m_area.text()));
        EXPECT_EQ(areaClipboard, clipboardText()) << where();
        return same() && shown && areaClipboard == clipboardText();
    }

    bool same()
    {
        const QString text = m_area.text();
        const bool ok = text == m_whole.text() && m_area.position() == m_whole.position() &&
                        m_area.anchor() == m_whole.anchor() && m_area.brokenInvariant().isEmpty();
        EXPECT_EQ(text, m_whole.text()) << where();
        EXPECT_EQ(m_area.position(), m_whole.position()) << where();
        EXPECT_EQ(m_area.anchor(), m_whole.anchor()) << where();
        EXPECT_EQ(m_area.brokenInvariant().toStdString(), "") << where();
        return ok;
    }

    // Undo everything, then redo everything.
    bool undoAndRedoAll()
    {
        while (m_area.document()->isUndoAvailable()) {
            m_area.undo();
            settle(m_area);
        }
        while (m_whole.document()->isUndoAvailable())
            m_whole.undo();
        const bool undone = m_area.text() == m_first && m_whole.text() == m_first;
        EXPECT_EQ(m_area.text(), m_first) << where();
        EXPECT_EQ(m_whole.text(), m_first) << where();
        while (m_area.document()->isRedoAvailable()) {
            m_area.redo();
            settle(m_area);
        }
        while (m_whole.document()->isRedoAvailable())
            m_whole.redo();
        EXPECT_EQ(m_area.text(), m_whole.text()) << where();
        EXPECT_EQ(m_area.brokenInvariant().toStdString(), "") << where();
        return undone && m_area.text() == m_whole.text() && m_area.brokenInvariant().isEmpty();
    }

    // Whether Undo and Redo are checked to show only texts that steps left
    // (or the plain edit's). The editor deletes a character whose units lie
    // in runs of different formats as one step of Undo for each run, on
    // either side; the area's text holds its formats in other runs than the
    // plain edit's, so random edits meet such half-deleted characters that
    // one side shows and the other does not. The known paths are checked.
    void checkShownTexts(bool on) { m_checkShown = on; }
    // Puts both cursors where the area's position stands in the text, then
    // runs the steps on both sides; false once they part.
    bool runFrom(int areaPosition, const std::vector<Step> &steps)
    {
        QTextCursor cursor(m_area.document());
        cursor.setPosition(areaPosition);
        m_area.setTextCursor(cursor);
        const int at = m_area.toText(areaPosition);
        m_whole.select(at, at);
        bool ok = true;
        for (const Step &step : steps)
            ok = ok && run(step);
        return ok;
    }

    // Whether Undo and Redo must take the plain edit's steps exactly, with
    // its text, anchor and cursor after each.
    void exactHistory(bool on) { m_exactHistory = on; }

    // Undo to the start, then Redo to the end, a step at a time on either
    // side, the two the same after each step and out of steps together.
    bool walkWholeHistory()
    {
        for (const bool redo : {false, true}) {
            QTextDocument *whole = m_whole.document();
            int steps = 0;
            while (redo ? whole->isRedoAvailable() : whole->isUndoAvailable()) {
                ++steps;
                redo ? m_whole.redo() : m_whole.undo();
                redo ? m_area.redo() : m_area.undo();
                settle(m_area);
                if (!same()) {
                    ADD_FAILURE() << (redo ? "Redo " : "Undo ") << steps << where();
                    return false;
                }
            }
            const bool more = redo ? m_area.document()->isRedoAvailable() : m_area.document()->isUndoAvailable();
            EXPECT_FALSE(more) << (redo ? "Redo" : "Undo") << " goes on after " << steps << " steps" << where();
            if (more)
                return false;
            if (!redo) {
                EXPECT_EQ(m_area.text(), m_first) << where();
            }
        }
        return true;
    }

    ChunkedArea &area() { return m_area; }
    WholeEdit &whole() { return m_whole; }
    QString text() { return m_whole.text(); }
    void setWhere(const QString &where) { m_where = where; }
    std::string where() const { return (m_where + m_trail).toStdString(); }

private:
    // A step of Undo may take back more or less on one side. The area runs
    // a row of keys it deals with near a soft break (textarea::planKey) into
    // one step as the plain edit runs a row of typing or deleting, but not
    // always alike: the plain edit's row of deletes stops wherever the
    // characters deleted were put in at different times, which its document
    // does not tell, and the area's only where the text put in last ends.
    // The other way, the plain edit's Return after an empty paragraph is two
    // steps (the line end, then the paragraphs' formats), the area's one.
    // The known paths are held to the plain edit's steps exactly
    // (UndoTakesThePlainEditsSteps). Both must come to the
    // same text within some more steps the same way: the fewest in all, as
    // the same text may come again further back in the history, and a match
    // there would part the two histories from then on. Sixteen on either
    // side: the two part by a step or two at a time, and sixteen such steps
    // with no other step between them come far more rarely than the fuzz
    // script runs; a reach that short keeps a match on an older state of the
    // same text unlikely.
    // What the tolerance may not hide is a step that shows a text no step
    // ever left: the extra steps the area takes pass only through texts its
    // keys left one by one, and run() checks on the known paths that every
    // text Undo or Redo shows is one of those, or the plain edit's. Where the
    // two come to the same text, each side's cursor is the one its own Undo
    // or Redo left there, and same() holds them to each other as after any
    // step, unless the two took back a row of keys in different steps (see
    // the end).
    void walkHistoryTogether(bool redo, const QString &areaBefore)
    {
        // Takes a side to a number of steps further on, or back towards
        // none. Walking back, the other of Undo and Redo puts the cursor
        // elsewhere: each side's cursor at a number of steps is the one its
        // own Undo or Redo left on the way there.
        struct At {
            int anchor;
            int position;
            QString text;
        };
        using Walked = std::vector<At>;
        const auto walk = [redo](Side &side, Walked &walked, int to) {
            QPlainTextEdit &edit = side.edit();
            const auto here = [&] { return At{edit.textCursor().anchor(), edit.textCursor().position(), side.text()}; };
            if (walked.empty())
                walked.push_back(here());
            int at = int(walked.size()) - 1;
            for (; at < to && (redo ? edit.document()->isRedoAvailable() : edit.document()->isUndoAvailable()); ++at) {
                redo ? edit.redo() : edit.undo();
                settle(edit);
                walked.push_back(here());
            }
            for (; at > to; --at) {
                redo ? edit.undo() : edit.redo();
                settle(edit);
                walked.pop_back();
            }
            return at == to;
        };
        const auto putCursor = [](Side &side, const Walked &walked) {
            QTextCursor cursor(side.edit().document());
            cursor.setPosition(walked.back().anchor);
            cursor.setPosition(walked.back().position, QTextCursor::KeepAnchor);
            side.edit().setTextCursor(cursor);
        };
        constexpr int kReach = 16;
        Walked area;
        Walked whole;
        bool found = m_area.text() == m_whole.text();
        for (int total = 1; total <= 2 * kReach && !found; ++total) {
            for (int a = std::max(0, total - kReach); a <= std::min(total, kReach) && !found; ++a)
                found = walk(m_area, area, a) && walk(m_whole, whole, total - a) && m_area.text() == m_whole.text();
        }
        if (!found) {
            walk(m_area, area, 0);
            walk(m_whole, whole, 0);
        }
        if (!area.empty())
            putCursor(m_area, area);
        if (!whole.empty())
            putCursor(m_whole, whole);
        if (!found || (area.size() <= 1 && whole.size() <= 1) ||
            (m_area.position() == m_whole.position() && m_area.anchor() == m_whole.anchor()))
            return;
        // The two took back a row of keys in different steps. Undo and Redo
        // put the cursor where the last step's change ends, and a row of
        // Delete taken back at once leaves it after all the row deleted,
        // taken back a key at a time after the first key's: the cursors may
        // part. The area's must then stand in what its last step changed,
        // with nothing selected; the plain edit goes on from there.
        const QString before = area.size() > 1 ? area[area.size() - 2].text : areaBefore;
        const QString after = m_area.text();
        int prefix = 0;
        while (prefix < std::min(before.size(), after.size()) && before.at(prefix) == after.at(prefix))
            ++prefix;
        int suffix = 0;
        while (suffix < std::min(before.size(), after.size()) &&
               before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
            ++suffix;
        const int position = m_area.position();
        EXPECT_EQ(m_area.anchor(), position) << where();
        EXPECT_GE(position, std::min<int>(prefix, int(after.size()) - suffix)) << where();
        EXPECT_LE(position, std::max<int>(prefix, int(after.size()) - suffix)) << where();
        m_whole.select(m_area.anchor(), position);
    }

    ChunkedArea m_area;
    WholeEdit m_whole;
    QString m_first;
    // The texts the steps so far left (their hashes).
    QSet<size_t> m_shown;
    bool m_checkShown = false;
    bool m_exactHistory = false;
    QString m_trail;
    QString m_where;
};

QString startingText(std::mt19937 &random)
{
    return sampleText(random, 6, true) + u'\n' + sampleText(random, 140, true) + u'\n' + QString(200, u'x') +
           QStringLiteral(" koniec\n") + sampleText(random, 8, true);
}

// While alive, any warning of Qt fails the test with its message and where
// the steps were: a step planned on a text it does not fit (a place out of
// range, say) would otherwise pass unseen among them.
class FailOnQtWarnings {
public:
    explicit FailOnQtWarnings(std::function<std::string()> where)
    {
        s_where = std::move(where);
        m_previous = qInstallMessageHandler(&FailOnQtWarnings::handle);
    }
    ~FailOnQtWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_where = {};
    }
    FailOnQtWarnings(const FailOnQtWarnings &) = delete;
    FailOnQtWarnings &operator=(const FailOnQtWarnings &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            ADD_FAILURE() << "Qt warned: " << message.toStdString() << (s_where ? s_where() : std::string());
    }

    static inline std::function<std::string()> s_where;
    QtMessageHandler m_previous = nullptr;
};

// The number of seeds and steps: a few in the suite, more from the script.
int fromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

TEST(TextAreaDifferential, RandomEditsLeaveWhatOneParagraphWould)
{
    const int firstSeed = fromEnvironment("TEXT_AREA_FIRST_SEED", 1);
    const int seeds = fromEnvironment("TEXT_AREA_SEEDS", 40);
    const int steps = fromEnvironment("TEXT_AREA_STEPS", 200);
    // The suite also runs seeds that once parted the two, at the length
    // that showed it; the script runs only the seeds it names.
    // Those runs keep the steps they had then: no large selection replaced.
    struct Run {
        int seed;
        int steps;
        bool largeSelections = true;
    };
    std::vector<Run> runs;
    if (!qEnvironmentVariableIsSet("TEXT_AREA_FIRST_SEED"))
        runs = {{2697, 400, false}};
    for (int seed = firstSeed; seed < firstSeed + seeds; ++seed)
        runs.push_back({seed, steps});
    Differential both;
    const FailOnQtWarnings quiet([&both] { return both.where(); });
    for (const auto &[seed, length, largeSelections] : runs) {
        std::mt19937 random{unsigned(seed)};
        // Drawn apart, so that each seed's other steps stay as they were.
        std::mt19937 overlapping{unsigned(seed) * 7919u};
        std::mt19937 large{unsigned(seed) * 104729u};
        std::mt19937 rows{unsigned(seed) * 15485863u};
        QGuiApplication::clipboard()->setText(QStringLiteral("schowek"));
        both.start(startingText(random));
        both.setWhere(QStringLiteral("seed %1:").arg(seed));
        bool ok = both.same();
        for (int step = 0; step < length && ok; ++step) {
            const QTextCursor cursor = both.whole().textCursor();
            if (overlapping() % 300 == 0)
                ok = both.run(overlappingStep(overlapping, both.text(), cursor.position(), cursor.anchor()));
            else if (largeSelections && large() % 100 == 0)
                ok = both.run(largeSelectionStep(large));
            else if (largeSelections && rows() % 400 == 0)
                for (const Step &each : largeEditRow(largeLines(rows)))
                    ok = ok && both.run(each);
            else
                ok = both.run(randomStep(random, both.text(), cursor.position(), cursor.anchor()));
        }
        ASSERT_TRUE(ok && both.undoAndRedoAll()) << "seed " << seed;
    }
}

// Paths that lost or changed text, each a row of steps; the same checks.
TEST(TextAreaDifferential, KnownPathsLeaveWhatOneParagraphWould)
{
    const auto typed = [](const QString &t) {
        return Step{QStringLiteral("type ") + t, [t](Side &s) { typeText(s, t); }};
    };
    const auto keyStep = [](const char *name, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return Step{QString::fromLatin1(name), [k, m](Side &s) { key(s, k, m); }};
    };
    const auto select = [](int anchor, int position) {
        return Step{QStringLiteral("select %1..%2").arg(anchor).arg(position),
                    [=](Side &s) { s.select(anchor, position); }};
    };
    const auto copied = [](const QString &t) {
        return Step{QStringLiteral("clipboard ") + t, [t](Side &) { QGuiApplication::clipboard()->setText(t); }};
    };
    const auto menu = [](const char *name, void (QPlainTextEdit::*slot)()) {
        return Step{QString::fromLatin1(name), [slot](Side &s) { (s.edit().*slot)(); }};
    };
    const Step menuDelete{QStringLiteral("Edit > Delete"), [](Side &s) { s.edit().textCursor().removeSelectedText(); }};
    const auto input = [](const QString &commit, int from, int length, const QString &preedit = QString()) {
        return Step{QStringLiteral("input ") + commit, [=](Side &s) { inputMethod(s, commit, from, length, preedit); }};
    };
    const Step undo{QStringLiteral("Ctrl+Z"), [](Side &s) { key(s, Qt::Key_Z, Qt::ControlModifier); }, true};
    const Step redo{QStringLiteral("Ctrl+Shift+Z"),
                    [](Side &s) { key(s, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, true};

    // The long paragraph starts at 6; chunks of the area at about 24.
    std::mt19937 random(5);
    const QString text = QStringLiteral("wstęp\n") + sampleText(random, 60, true) + QStringLiteral("\nkoniec");
    // Where the n-th chunk of the long paragraph starts and ends, in the text.
    const auto chunk = [](ChunkedArea &area, int n) {
        QTextBlock block = area.document()->findBlock(6);
        for (int i = 0; i < n; ++i)
            block = block.next();
        EXPECT_TRUE(textarea::isSoftBreak(block) && textarea::isSoftBreak(block.next()));
        const int from = area.toText(block.position());
        return std::pair{from, from + block.length() - 1};
    };
    struct Row {
        const char *name;
        std::function<std::vector<Step>(ChunkedArea &)> steps;
    };
    const Row rows[] = {
        {"a line end pasted after text typed into an emptied last chunk",
         [&](ChunkedArea &area) {
             const auto [from, to] = chunk(area, 3);
             return std::vector<Step>{select(to, from),
                                      keyStep("Left", Qt::Key_Left),
                                      keyStep("Ctrl+Shift+End", Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier),
                                      menu("Edit > Cut", &QPlainTextEdit::cut),
                                      typed("a"),
                                      typed("b"),
                                      typed("c"),
                                      copied("XYZ"),
                                      keyStep("Ctrl+V", Qt::Key_V, Qt::ControlModifier),
                                      select(from + 3, from + 4),
                                      copied(QStringLiteral("p\nq")),
                                      menu("Edit > Paste", &QPlainTextEdit::paste),
                                      keyStep("Ctrl+A", Qt::Key_A, Qt::ControlModifier),
                                      keyStep("Ctrl+C", Qt::Key_C, Qt::ControlModifier)};
         }},
        {"a paragraph separator typed into an emptied chunk",
         [&](ChunkedArea &area) {
             const auto [from, to] = chunk(area, 2);
             return std::vector<Step>{select(from, to),
                                      keyStep("Delete", Qt::Key_Delete),
                                      typed("a"),
                                      typed(QStringLiteral("\u2029")),
                                      typed("b"),
                                      undo,
                                      undo};
         }},
        {"an input method's line end over exactly one chunk",
         [&](ChunkedArea &area) {
             const auto [from, to] = chunk(area, 2);
             return std::vector<Step>{select(from, to), input(QStringLiteral("p\nq"), 0, 0), undo};
         }},
        {"Edit > Delete and Cut of exactly one chunk, a chunk dragged away",
         [&](ChunkedArea &area) {
             const auto [from, to] = chunk(area, 2);
             const auto [from2, to2] = chunk(area, 4);
             const int length = to - from;
             return std::vector<Step>{select(from, to),
                                      menuDelete,
                                      select(from2 - length, to2 - length),
                                      menu("Edit > Cut", &QPlainTextEdit::cut),
                                      select(from, from + 3),
                                      Step{QStringLiteral("drag"), [](Side &s) { dragMove(s, 2); }},
                                      undo,
                                      undo};
         }},
        {"a paste and a drop that take a paragraph past the bound",
         [&](ChunkedArea &) {
             const QString words = QString(kLong - 20, u'w');
             return std::vector<Step>{
                 Step{QStringLiteral("setText"), [words](Side &s) { s.setWholeText(QStringLiteral("a\n") + words); }},
                 select(5, 5), copied(QString(30, u'p')), menu("Edit > Paste", &QPlainTextEdit::paste),
                 Step{QStringLiteral("drop"),
                      [landed = std::make_shared<int>()](Side &s) { drop(s, 9, QString(kChunk * 3, u'd'), landed); }}};
         }},
        {"input method replacements around soft breaks",
         [&](ChunkedArea &area) {
             const auto [from, to] = chunk(area, 2);
             return std::vector<Step>{select(from, from),     input(QStringLiteral("a\nb"), -1, 0),
                                      select(to + 3, to + 3), input(QStringLiteral("z"), 0, 1),
                                      select(to + 3, to + 3), input(QString(), -2, 4)};
         }},
        {"an input method's commit over a selection, its range reaching outside the text, taken back in one step",
         [&](ChunkedArea &) {
             return std::vector<Step>{
                 Step{QStringLiteral("setText"), [](Side &s) { s.setWholeText(QStringLiteral("hello world")); }},
                 keyStep("Ctrl+A", Qt::Key_A, Qt::ControlModifier),
                 input(QStringLiteral("a\nb"), -2, 1),
                 undo,
                 redo,
                 keyStep("End", Qt::Key_End),
                 input(QStringLiteral("c"), 0, 3),
                 undo};
         }},
        {"marks and joiners typed at a chunk's start",
         [&](ChunkedArea &area) {
             const auto [from, to] = chunk(area, 2);
             return std::vector<Step>{select(from, from),
                                      typed(QStringLiteral("\u0301")),
                                      keyStep("Left", Qt::Key_Left),
                                      keyStep("Delete", Qt::Key_Delete),
                                      select(to, to),
                                      typed(QStringLiteral("\u200D")),
                                      keyStep("Shift+Left", Qt::Key_Left, Qt::ShiftModifier),
                                      undo,
                                      undo};
         }},
        {"a right-to-left letter typed before a paragraph's first letter, taken back and brought again",
         [&](ChunkedArea &) {
             return std::vector<Step>{select(6, 6),
                                      typed(QStringLiteral("\u05D0")),
                                      undo,
                                      redo,
                                      select(7, 7),
                                      keyStep("Ctrl+Left", Qt::Key_Left, Qt::ControlModifier),
                                      keyStep("Ctrl+Right", Qt::Key_Right, Qt::ControlModifier),
                                      keyStep("Left", Qt::Key_Left)};
         }},
        {"a paste over a selection across a soft break, either way round, and one at the text's start, taken back "
         "and brought again",
         [&](ChunkedArea &area) {
             const auto [from, to] = chunk(area, 2);
             return std::vector<Step>{copied(QStringLiteral("XYZ")),
                                      select(to + 4, from + 3),
                                      keyStep("Ctrl+V", Qt::Key_V, Qt::ControlModifier),
                                      undo,
                                      redo,
                                      select(from + 2, to + 5),
                                      menu("Edit > Paste", &QPlainTextEdit::paste),
                                      undo,
                                      redo,
                                      select(0, 0),
                                      keyStep("Ctrl+V", Qt::Key_V, Qt::ControlModifier),
                                      undo,
                                      redo};
         }},
        {"a right-to-left letter typed inside a paragraph's first chunk, turning the paragraph, taken back and "
         "brought again",
         [&](ChunkedArea &) {
             std::mt19937 words(7);
             const QString turned = QStringLiteral("a\n12 ") + sampleText(words, 60);
             return std::vector<Step>{Step{QStringLiteral("setText"), [turned](Side &s) { s.setWholeText(turned); }},
                                      select(5, 5),
                                      typed(QStringLiteral("\u05D0")),
                                      undo,
                                      redo,
                                      typed(QStringLiteral("\u05D1")),
                                      undo,
                                      redo};
         }},
        {"a line end typed inside a chunk and taken out again, taken back a step at a time",
         [&](ChunkedArea &area) {
             const auto [from, to] = chunk(area, 2);
             return std::vector<Step>{select(from + 5, from + 5),
                                      keyStep("Return", Qt::Key_Return),
                                      keyStep("Backspace", Qt::Key_Backspace),
                                      undo,
                                      undo,
                                      redo,
                                      redo};
         }},
    };
    for (const Row &row : rows) {
        Differential both;
        both.checkShownTexts(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("schowek"));
        both.start(text);
        both.setWhere(QString::fromLatin1(row.name) + u':');
        bool ok = both.same();
        for (const Step &step : row.steps(both.area())) {
            if (ok)
                ok = both.run(step);
        }
        EXPECT_TRUE(ok && both.undoAndRedoAll()) << row.name;
    }
}

// Rows of keys at a chunk's edge, and input method commits that count back
// from the cursor: after each, the text and cursor of the plain edit, and
// Undo and Redo take them back and bring them again in as many steps as the
// plain edit's, with its text and cursor after each step.
TEST(TextAreaDifferential, RowsAtAChunkEdgeUndoAsInOneParagraph)
{
    const auto typed = [](const QString &t) {
        return Step{QStringLiteral("type ") + t, [t](Side &s) { typeText(s, t); }};
    };
    const auto keys = [](const char *name, Qt::Key k, int times) {
        return std::vector<Step>(times, Step{QString::fromLatin1(name), [k](Side &s) { key(s, k); }});
    };
    const auto input = [](const QString &commit, int from, int length) {
        return Step{QStringLiteral("input %1 at %2%3").arg(commit).arg(from).arg(length),
                    [=](Side &s) { inputMethod(s, commit, from, length, QString()); }};
    };
    std::mt19937 random(5);
    const QString text = QStringLiteral("wstęp\n") + sampleText(random, 60) + QStringLiteral("\nkoniec");
    // Where the cursor goes first: this far into the second chunk from its
    // start, or back from its end (the second chunk's end, before the soft
    // break).
    enum Edge { start, end };
    struct Row {
        const char *name;
        Edge edge;
        int offset;
        std::vector<Step> steps;
        int undoSteps;
    };
    std::vector<Step> typing;
    for (const char *letter : {"s", "i", "e", "d", "e", "m", "k"})
        typing.push_back(typed(QString::fromLatin1(letter)));
    const Row rows[] = {
        {"seven letters typed at a chunk's end", end, 0, typing, 1},
        {"Backspace from inside a chunk over its start", start, 3, keys("Backspace", Qt::Key_Backspace, 6), 1},
        {"Backspace at a chunk's start", start, 0, keys("Backspace", Qt::Key_Backspace, 4), 1},
        {"Delete at a chunk's end", end, 0, keys("Delete", Qt::Key_Delete, 5), 1},
        {"Delete up to a chunk's end", end, 3, keys("Delete", Qt::Key_Delete, 3), 1},
        {"letters typed at a chunk's start", start, 0, {typed("x"), typed("y"), typed("z")}, 1},
        {"letters typed at a chunk's end past its bound, the chunk cut on the way", end, 0,
         std::vector<Step>(3 * kChunk, typed("q")), 1},
        {"commits over the characters before the cursor, across a soft break",
         start,
         1,
         {input(QStringLiteral("X"), 0, -3), input(QString(), 0, -2), input(QStringLiteral("Y"), 2, -4),
          input(QStringLiteral("Z"), -1, -9), input(QStringLiteral("W"), -99, -1)},
         5},
    };
    for (const Row &row : rows) {
        Differential both;
        QGuiApplication::clipboard()->setText(QStringLiteral("schowek"));
        both.start(text);
        both.setWhere(QString::fromLatin1(row.name) + u':');
        QTextBlock chunk = both.area().document()->findBlock(6).next();
        ASSERT_TRUE(textarea::isSoftBreak(chunk) && textarea::isSoftBreak(chunk.next()));
        // At a chunk's end the area's cursor stands before the soft break,
        // at its start after it.
        ASSERT_TRUE(both.runFrom(row.edge == start ? chunk.position() + row.offset
                                                   : chunk.position() + chunk.length() - 1 - row.offset,
                                 row.steps))
            << row.name;
        // Undo, then Redo, a step at a time on either side.
        int undone = 0;
        for (; both.whole().document()->isUndoAvailable(); ++undone) {
            both.whole().undo();
            both.area().undo();
            ASSERT_TRUE(both.same()) << row.name << ": Undo " << undone + 1;
        }
        EXPECT_EQ(undone, row.undoSteps) << row.name;
        EXPECT_FALSE(both.area().document()->isUndoAvailable()) << row.name;
        EXPECT_EQ(both.area().text(), text) << row.name;
        while (both.whole().document()->isRedoAvailable()) {
            both.whole().redo();
            both.area().redo();
            ASSERT_TRUE(both.same()) << row.name << ": Redo";
        }
        EXPECT_FALSE(both.area().document()->isRedoAvailable()) << row.name;
    }
}

// Undo and Redo take the plain edit's steps, with its text, anchor and
// cursor after each, in a paragraph held in chunks: typing goes into the
// step before it where it carries on the text that step put in, whatever
// made that step (a key, a paste, typing over a selection); a row of Delete
// or Backspace is one step across a soft break, up to where its characters
// were put in at another time.
TEST(TextAreaDifferential, UndoTakesThePlainEditsSteps)
{
    const auto typed = [](const QString &t) {
        return Step{QStringLiteral("type ") + t, [t](Side &s) { typeText(s, t); }};
    };
    const auto typedRow = [&](const QString &letters) {
        std::vector<Step> row;
        for (const QChar c : letters)
            row.push_back(typed(QString(c)));
        return row;
    };
    const auto keys = [](const char *name, Qt::Key k, int times, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return std::vector<Step>(times, Step{QString::fromLatin1(name), [k, m](Side &s) { key(s, k, m); }});
    };
    const auto paste = [](const QString &t) {
        return Step{QStringLiteral("paste ") + t, [t](Side &s) {
                        QGuiApplication::clipboard()->setText(t);
                        s.edit().paste();
                    }};
    };
    const auto input = [](const QString &commit, int from, int length) {
        return Step{QStringLiteral("input %1 at %2%3").arg(commit).arg(from).arg(length),
                    [=](Side &s) { inputMethod(s, commit, from, length, QString()); }};
    };
    const Step undo{QStringLiteral("Ctrl+Z"), [](Side &s) { key(s, Qt::Key_Z, Qt::ControlModifier); }, true};
    const Step redo{QStringLiteral("Ctrl+Shift+Z"),
                    [](Side &s) { key(s, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, true};
    const auto join = [](std::initializer_list<std::vector<Step>> parts) {
        std::vector<Step> all;
        for (const auto &part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };

    std::mt19937 random(5);
    const QString words = sampleText(random, 60);
    // Where the cursor goes first: the text's start, or this far into the
    // second chunk of the long paragraph from its start, or back from its
    // end (before the soft break).
    enum Edge { textStart, start, end };
    struct Row {
        const char *name;
        QString text;
        Edge edge;
        int offset;
        std::vector<Step> steps;
    };
    const QString endsLong = QStringLiteral("wstęp\n") + words;
    const QString inside = QStringLiteral("wstęp\n") + words + QStringLiteral("\nkoniec");
    const Row rows[] = {
        {"Ctrl+A and typing over a text that ends in chunks", endsLong, textStart, 0,
         join({keys("Ctrl+A", Qt::Key_A, 1, Qt::ControlModifier), typedRow(QStringLiteral("abc")), {undo, redo}})},
        {"Ctrl+A and typing over a text with a paragraph in chunks", inside, textStart, 0,
         join({keys("Ctrl+A", Qt::Key_A, 1, Qt::ControlModifier), typedRow(QStringLiteral("abc")), {undo}})},
        {"typing after a paste with a line end", inside, start, 5,
         join({{paste(QStringLiteral("p\nq"))}, typedRow(QStringLiteral("abc")), {undo, redo}})},
        {"typing after a paste longer than a chunk", inside, start, 5,
         join({{paste(QString(3 * kChunk, u'p'))}, typedRow(QStringLiteral("abc")), {undo}})},
        {"typing after a paste at a chunk's end", inside, end, 0,
         join({{paste(QStringLiteral("XYZ"))}, typedRow(QStringLiteral("abc")), {undo}})},
        {"typing after a paste at a chunk's start", inside, start, 0,
         join({{paste(QStringLiteral("XYZ"))}, typedRow(QStringLiteral("abc")), {undo}})},
        {"Delete from before a chunk's end over it", inside, end, 3, join({keys("Delete", Qt::Key_Delete, 6), {undo}})},
        {"Backspace then Delete around a chunk's edge", inside, start, 0,
         join({keys("Backspace", Qt::Key_Backspace, 3), keys("Delete", Qt::Key_Delete, 3), {undo}})},
        {"Backspace over a paste and the text before it", inside, start, 1,
         join({{paste(QStringLiteral("XYZ"))}, keys("Backspace", Qt::Key_Backspace, 6), {undo}})},
        {"Backspace over a paste at a chunk's start and the text before it", inside, start, 0,
         join({{paste(QStringLiteral("XYZ"))}, keys("Backspace", Qt::Key_Backspace, 6), {undo, undo, redo}})},
        {"an input method's commit over characters after the cursor at a chunk's end, then typing", inside, end, 0,
         join({{input(QStringLiteral("X"), 2, -2)}, typedRow(QStringLiteral("ab"))})},
        {"an input method's commit over characters after the cursor inside a chunk, then typing", inside, end, 5,
         join({{input(QStringLiteral("X"), 2, -2)}, typedRow(QStringLiteral("ab"))})},
    };
    for (const Row &row : rows) {
        Differential both;
        both.exactHistory(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("schowek"));
        both.start(row.text);
        both.setWhere(QString::fromLatin1(row.name) + u':');
        QTextBlock chunk = both.area().document()->findBlock(6).next();
        ASSERT_TRUE(textarea::isSoftBreak(chunk) && textarea::isSoftBreak(chunk.next()));
        const int position = row.edge == textStart ? 0
                             : row.edge == start   ? chunk.position() + row.offset
                                                   : chunk.position() + chunk.length() - 1 - row.offset;
        EXPECT_TRUE(both.runFrom(position, row.steps) && both.walkWholeHistory()) << row.name;
    }
}

// A large selection replaced by a key's text, Return, an input method's
// text or the menus: Undo and Redo take the plain edit's steps, with its
// text, anchor and cursor after each. Text typed right after a letter, a
// tab or a commit goes into its step, as into the editor's; after a line
// end or a removal it is a step of its own.
TEST(TextAreaDifferential, ALargeSelectionReplacedTakesThePlainEditsSteps)
{
    const auto typed = [](const QString &t, Qt::Key k = Qt::Key_A, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return Step{QStringLiteral("type ") + t, [=](Side &s) {
                        QKeyEvent press(QEvent::KeyPress, k, m, t);
                        QApplication::sendEvent(&s.edit(), &press);
                    }};
    };
    const auto keyStep = [](const char *name, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return Step{QString::fromLatin1(name), [k, m](Side &s) { key(s, k, m); }};
    };
    const auto input = [](const QString &commit, const QString &preedit = QString()) {
        return Step{QStringLiteral("input ") + commit + QStringLiteral(" composing ") + preedit,
                    [=](Side &s) { inputMethod(s, commit, 0, 0, preedit); }};
    };
    const auto context = [](const char *name) {
        return Step{QString::fromLatin1(name), [name](Side &s) { contextAction(s, name); }};
    };
    const Step undo{QStringLiteral("Ctrl+Z"), [](Side &s) { key(s, Qt::Key_Z, Qt::ControlModifier); }, true};
    const Step redo{QStringLiteral("Ctrl+Shift+Z"),
                    [](Side &s) { key(s, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, true};

    std::mt19937 random(9);
    QString text = QStringLiteral("wstęp\n");
    for (int line = 0; line < 4200; ++line)
        text += sampleText(random, 1 + int(random() % 4)) + u'\n';
    text += sampleText(random, 60) + QStringLiteral("\nkoniec");
    const int size = int(text.size());
    struct Row {
        const char *name;
        int from;
        int to;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"a letter over all, then more", 0, size, {typed("Q"), typed("R"), typed("S"), undo, redo}},
        {"a letter over all but the ends, then a tab", 3, size - 2, {typed("Q"), typed("\t", Qt::Key_Tab), undo}},
        {"a tab over a selection made backwards", size - 4, 8, {typed("\t", Qt::Key_Tab), typed("x"), undo, redo}},
        {"a letter with Alt", 0, size - 1, {typed("x", Qt::Key_X, Qt::AltModifier), typed("y")}},
        {"Return, then a letter", 0, size, {keyStep("Return", Qt::Key_Return), typed("R"), undo, undo, redo}},
        {"keypad Enter within lines", 2, size - 3, {keyStep("Enter", Qt::Key_Enter, Qt::KeypadModifier), typed("R")}},
        {"a paragraph separator typed, then a letter", 4, size, {typed("\u2029"), typed("R")}},
        {"Ctrl+Return, which types nothing, then a letter",
         0,
         size,
         {keyStep("Ctrl+Return", Qt::Key_Return, Qt::ControlModifier), typed("R")}},
        {"an input method's commit, then a letter", 5, size, {input(QStringLiteral("ąę")), typed("R"), undo, redo}},
        {"an input method's commit with more composed, then a letter",
         5,
         size,
         {input(QStringLiteral("x"), QStringLiteral("ko")), typed("R"), undo, redo}},
        {"an input method composing, then its commit",
         0,
         size - 5,
         {input(QString(), QStringLiteral("ko")), input(QStringLiteral("kot")), typed("R")}},
        {"Delete within a line, then letters",
         7,
         size - 3,
         {keyStep("Delete", Qt::Key_Delete), typed("a"), typed("b")}},
        {"the context menu's Usuń, then a letter", 7, size, {context("edit-delete"), typed("a"), undo, redo}},
        {"the context menu's Wytnij, then a letter", 0, size - 7, {context("edit-cut"), typed("a"), undo}},
    };
    for (const Row &row : rows) {
        Differential both;
        both.exactHistory(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("schowek"));
        both.start(text);
        both.setWhere(QString::fromLatin1(row.name) + u':');
        const Step selection{QStringLiteral("select"), [&row](Side &s) { s.select(row.from, row.to); }};
        bool ok = both.run(selection);
        for (const Step &step : row.steps)
            ok = ok && both.run(step);
        EXPECT_TRUE(ok && both.walkWholeHistory()) << row.name;
    }
}

// A row of large edits, then Undo to the start and Redo to the end: each
// step taken back and brought again as the plain edit does, with its text,
// anchor and cursor, whether the texts not shown stay in their documents
// or are kept as text alone and built again when Undo or Redo comes to
// them.
TEST(TextAreaDifferential, ARowOfLargeEditsUndoesAndRedoesEveryStep)
{
    std::mt19937 random(21);
    const QString text = largeLines(random), other = largeLines(random);
    const struct {
        const char *name;
        qsizetype budget;
    } budgets[] = {{"documents kept", qsizetype(1) << 40}, {"texts kept alone", 0}};
    for (const auto &each : budgets) {
        Differential both;
        both.exactHistory(true);
        both.area().setUndoBudget(each.budget);
        QGuiApplication::clipboard()->setText(QStringLiteral("schowek"));
        both.start(text);
        both.setWhere(QString::fromLatin1(each.name) + u':');
        bool ok = true;
        for (const Step &step : largeEditRow(other))
            ok = ok && both.run(step);
        EXPECT_TRUE(ok && both.walkWholeHistory()) << each.name;
    }
}

// What an input method composes stays at the cursor when the text it
// commits cuts the chunk: shown in the cursor's chunk and no other.
TEST(TextAreaDifferential, ComposingStaysAtTheCursorWhenAChunkIsCut)
{
    Differential both;
    std::mt19937 random(3);
    both.start(QStringLiteral("wstęp\n") + sampleText(random, 60, true));
    both.area().select(20, 20);
    inputMethod(both.area(), QString(kChunk * 2, u'i'), 0, 0, QStringLiteral("ko"));
    const QTextBlock cursorBlock = both.area().textCursor().block();
    EXPECT_EQ(both.area().preeditBlocks(), std::vector<int>{cursorBlock.blockNumber()});
    EXPECT_EQ(cursorBlock.layout()->preeditAreaPosition(),
              both.area().textCursor().position() - cursorBlock.position());
    EXPECT_EQ(both.area().brokenInvariant().toStdString(), "");
}

} // namespace
