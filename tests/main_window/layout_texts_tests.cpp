// Captions and help tags of the main window, character for character, and
// that every caption fits the box it was designed for in the program's font.
#include "layout_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolTip>

using namespace platform;

namespace {

// One row of the expected-text table: the control's member name, its caption and its help tag. The
// strings are UTF-16 literals so the escaped characters reach the test exactly, and an empty tip
// marks a control with no help tag, which the line-length test skips.
struct Texts {
    const char *control;
    const char16_t *caption;
    const char16_t *tip;
};

// U+00A0 no-break space, U+2423 open box, U+201E/U+201D quotation marks,
// U+2011 non-breaking hyphen, U+2026 ellipsis.
const Texts kTexts[] = {
    {"pbDodajTwarde", u"Konwertuj", u""},
    {"pbWklej", u"Wklej", u""},
    {"pbKopiuj", u"Kopiuj", u""},
    {"pbWIFI", u"Frazy\u2026", u""},
    {"pbWarning", u"Frazy\u2026", u""},
    {"pbNBSvar", u"Opcje\u2026", u""},
    {"pbNBSphrase", u"Frazy\u2026", u""},
    {"cbWifiFix", u"Poprawiaj tak\u017Ce wielko\u015B\u0107 liter",
     u"Gdy w\u00A0tek\u015Bcie wyst\u0119puje fraza z\u00A0listy, wielko\u015B\u0107 liter zmieniana jest na "
     u"podan\u0105 na li\u015Bcie (np. \u201Ewi-fi\u201D zmieniane jest na \u201EWi\u2011Fi\u201D)."},
    {"cbWIFI", u"Konwertuj \u0142\u0105cznik na nierozdzielaj\u0105cy", u""},
    {"cbModify", u"Zast\u0105p okre\u015Blone frazy", u""},
    {"cbRemoveNBSpl", u"Tylko po polskich znakach",
     u"Usuwa tylko twarde spacje znajduj\u0105ce si\u0119 po literach \u0105, \u0107, \u0119, \u0142, \u0144, "
     u"\u00F3, \u015B, \u017A oraz\u00A0\u017C (ma\u0142ych i\u00A0wielkich)."},
    {"cbRemoveNBS", u"Usu\u0144 istniej\u0105ce twarde spacje", u"Usuwa z\u00A0tekstu istniej\u0105ce twarde spacje."},
    {"cbNBSvar", u"Po zmiennych i tagach",
     u"Dodaje tward\u0105 spacj\u0119 po ci\u0105gach zast\u0119powanych warto\u015Bci\u0105 zmiennej, "
     u"np. \u201E%@\u2423kaczek\u201D, \u201E{var}\u2423muszelki\u201D."},
    {"cbNBSphraseFix", u"Poprawiaj tak\u017Ce wielko\u015B\u0107 liter",
     u"Gdy w\u00A0tek\u015Bcie wyst\u0119puje fraza z\u00A0listy, wielko\u015B\u0107 liter zmieniana jest na "
     u"podan\u0105 na li\u015Bcie (np. \u201Eqor player\u201D zmieniany jest na \u201EQOR\u2423Player\u201D)."},
    {"cbNBSphrase", u"W okre\u015Blonych frazach",
     u"Dodaje twarde spacje we frazach z\u00A0listy, np. \u201EQOR\u2423Player\u201D lub \u201EApple\u2423Watch\u201D."},
    {"cbNBSone", u"Po wyrazach jednoliterowych", u""},
    {"cbNBSnumbers", u"Po cyfrach",
     u"Dodaje tward\u0105 spacj\u0119 po cyfrach, np. \u201E1\u2423kaczka\u201D lub \u201E150\u2423muszelek\u201D."},
    {"cbNBS", u"Dodaj twarde spacje", u""},
    {"cbIgnoreHTML", u"Nie zmieniaj tekstu wewn\u0105trz tag\u00F3w HTML <\u2026>", u""},
};

// The code points, so a failure shows which character differs.
std::vector<char32_t> codePoints(const QString &s)
{
    // toUcs4 joins a surrogate pair into one element, so a failing comparison lists whole
    // characters one by one, and a no-break space stands apart from a plain space where the
    // printed strings would look alike.
    std::vector<char32_t> v;
    for (char32_t c : s.toUcs4())
        v.push_back(c);
    return v;
}

// Only push buttons and check boxes have a caption here. Any other kind of control yields an empty
// string, so a table row naming a canvas or a label fails against any non-empty expected caption.
QString captionOf(Control &c)
{
    if (auto *b = dynamic_cast<PushButton *>(&c))
        return b->Caption();
    if (auto *b = dynamic_cast<CheckBox *>(&c))
        return b->Caption();
    return QString();
}

// What the shown tool tip reads, line by line.
QStringList shownTipLines(const QWidget *w)
{
    // The tool tip is parsed as HTML, so entities are resolved and markup drops out. A line break
    // in the tip comes out of toRawText as QChar::LineSeparator, and the split cuts only on that.
    QTextDocument doc;
    doc.setHtml(w->toolTip());
    return doc.toRawText().split(QChar::LineSeparator);
}

// The same as one text, a space where a line breaks.
QString shownTip(const QWidget *w)
{
    // Joining with one space lets a wrapped tip compare equal to the unbroken text in the table:
    // the lines "a b" and "c" give "a b c". This holds only if each break took the place of
    // exactly one space.
    return shownTipLines(w).join(QLatin1Char(' '));
}

} // namespace

// Every row is checked three ways: the control's Caption and Tooltip properties, the text the Qt
// button displays, and the tip as its widget shows it, with line breaks turned back into spaces.
TEST_F(LayoutTest, CaptionsAndHelpTagsCharacterForCharacter)
{
    for (const Texts &t : kTexts) {
        const QString name = QString::fromLatin1(t.control);
        // find throws for an unknown name, so a row naming a control that no longer exists stops
        // this test at once.
        Control &c = window->find<Control>(name);
        const QString caption = QString::fromUtf16(t.caption);
        const QString tip = QString::fromUtf16(t.tip);
        EXPECT_EQ(codePoints(captionOf(c)), codePoints(caption)) << t.control;
        EXPECT_EQ(codePoints(c.Tooltip()), codePoints(tip)) << t.control;
        // What the widgets show is the same text.
        if (auto *b = qobject_cast<QAbstractButton *>(c.widget())) {
            // Labels and canvases are not QAbstractButton and skip this check. Plain string
            // equality is enough here because the code points were already compared above.
            EXPECT_EQ(b->text(), caption) << t.control;
        }
        // An empty tool tip parses to a single empty line, so the joined text is empty and matches
        // a row with an empty tip.
        EXPECT_EQ(codePoints(shownTip(c.widget())), codePoints(tip)) << t.control;
    }
    // Lengths as designed, so an editor's silent change of one character shows.
    EXPECT_EQ(window->cbNBSnumbers().Tooltip().size(), 67);
    // size() counts UTF-16 code units. Every character in these tips lies in the Basic
    // Multilingual Plane, so each count is also the number of characters.
    EXPECT_EQ(window->cbNBSvar().Tooltip().size(), 100);
    EXPECT_EQ(window->cbNBSphrase().Tooltip().size(), 76);
    EXPECT_EQ(window->cbNBSphraseFix().Tooltip().size(), 139);
    EXPECT_EQ(window->cbRemoveNBS().Tooltip().size(), 40);
    EXPECT_EQ(window->cbRemoveNBSpl().Tooltip().size(), 103);
    EXPECT_EQ(window->cbWifiFix().Tooltip().size(), 129);

    EXPECT_EQ(window->labTitle().Text(), QStringLiteral("Spinacz riraza"));
    // Plain-text format keeps the label from reading its text as rich text, so the title shows as
    // written whatever characters it holds.
    EXPECT_EQ(window->labTitle().label()->textFormat(), Qt::PlainText);
    // These controls lie outside the table or have no tip in it. Each must carry none, because a
    // stray tip would show on hover.
    for (const char *silent :
         {"myTextArea", "canSidebar", "pbHelp", "canSeparator", "labTitle", "canDoIt", "canRemove"})
        EXPECT_TRUE(window->find<Control>(QString::fromLatin1(silent)).Tooltip().isEmpty()) << silent;
}

TEST_F(LayoutTest, ToolbarCaptionsAndTips)
{
    const toolMain &bar = window->mainToolbar();
    // One caption is a single ordinary space and the other a single no-break space. Comparing code
    // points keeps the two apart, though both print as blank.
    EXPECT_EQ(codePoints(bar.toolREMOVE->Caption()), std::vector<char32_t>{U' '});
    EXPECT_EQ(codePoints(bar.toolDOIT->Caption()), std::vector<char32_t>{U'\u00A0'});
    EXPECT_EQ(codePoints(bar.toolREMOVE->Tooltip()),
              codePoints(QString::fromUtf16(u"Kliknij, aby usun\u0105\u0107 wszystkie twarde spacje z\u00A0tekstu.")));
    EXPECT_EQ(codePoints(bar.toolDOIT->Tooltip()),
              codePoints(QString::fromUtf16(u"Kliknij, aby automatycznie przetworzy\u0107 tekst zgodnie "
                                            u"z\u00A0ustawieniami na pasku bocznym.")));
    EXPECT_TRUE(bar.toolREMOVE->Enabled());
    EXPECT_TRUE(bar.toolDOIT->Enabled());

    // The canvases receive the toolbar's tips only when the window opens, so open() has to run
    // before the two comparisons below.
    window->open();
    EXPECT_EQ(codePoints(shownTip(window->canDoIt().widget())), codePoints(bar.toolDOIT->Tooltip()));
    EXPECT_EQ(codePoints(shownTip(window->canRemove().widget())), codePoints(bar.toolREMOVE->Tooltip()));
}

// Help tags read as short paragraphs: lines of about 45 characters, each as
// full as the next word allows, and the tool tip shows them unbroken.
TEST_F(LayoutTest, HelpTagsReadInLinesOfAbout45Characters)
{
    // Each line of a tip holds at most 45 characters, and a line may end early only when the next
    // word would not fit.
    constexpr qsizetype kLine = 45;
    // The window is shown so that a real tool tip can be raised over its widgets further down.
    window->show();
    for (const Texts &t : kTexts) {
        if (!*t.tip)
            continue;
        SCOPED_TRACE(t.control);
        QWidget *w = window->find<Control>(QString::fromLatin1(t.control)).widget();
        const QStringList lines = shownTipLines(w);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), kLine) << lines[i].toStdString();
            if (i + 1 < lines.size()) {
                // Each line must be as full as it can be. A 40-character line followed by a
                // 5-letter word gives 40 + 1 + 5 = 46 > 45 and passes. A 4-letter word gives 45,
                // which would still have fit, and fails.
                EXPECT_GT(lines[i].size() + 1 + lines[i + 1].section(QLatin1Char(' '), 0, 0).size(), kLine)
                    << "room left on line " << i;
            }
        }

        // showText raises the toolkit's own tool tip. Its window is found among the top-level
        // widgets by the class name QTipLabel, and only a visible one counts.
        QToolTip::showText(w->mapToGlobal(QPoint(5, 5)), w->toolTip(), w);
        QWidget *tip = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                tip = top;
        ASSERT_NE(tip, nullptr);
        // If the tip's window were narrower than its widest line, measured in the tip's own font,
        // the toolkit would have wrapped the lines a second time.
        const QFontMetrics metrics(tip->font());
        int widest = 0;
        for (const QString &line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        EXPECT_GE(tip->width(), widest) << "the tip wraps the lines again";
        // The tip is hidden before the next row, so that row's search finds the tip it raised.
        QToolTip::hideText();
    }
}

// ---- Fonts -------------------------------------------------------------------------

TEST_F(LayoutTest, ProgramFontIsInstalledAndReadable)
{
    // Both font roles must resolve to the program's font family. An equal family shows the font
    // system substituted no other font, and 11 px is the smallest size allowed.
    for (FontRole role : {FontRole::System, FontRole::SmallSystem}) {
        const QFontInfo info(uiFont(role));
        EXPECT_EQ(info.family(), uiFontFamily()) << "install the font's package (scripts/install-deps)";
        EXPECT_GE(info.pixelSize(), 11);
    }
    // The title uses the same family but has its own look: bold at 15 pixels.
    EXPECT_EQ(QFontInfo(window->labTitle().font()).family(), uiFontFamily());
    EXPECT_TRUE(window->labTitle().font().bold());
    EXPECT_EQ(window->labTitle().font().pixelSize(), 15);
}

TEST_F(LayoutTest, EveryCaptionFitsItsDesignedBox)
{
    window->open();
    for (const QString &name : window->memberNames()) {
        // memberNames also lists members that are not controls, such as the toolbar and the timer.
        // The cast filters them out.
        auto *c = dynamic_cast<Control *>(&window->find<Member>(name));
        if (!c)
            continue;
        QWidget *w = c->widget();
        const QFontMetrics fm(w->font());
        QString text;
        QRect box;
        // Only buttons with a caption are measured. A button with empty text fails both branches
        // and is skipped with the canvases.
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty()) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            // The style's contents rectangle is the room the caption actually has. For a check box
            // it lies beside the indicator, so the caption must fit there and not across the whole
            // widget.
            const auto contents = qobject_cast<QCheckBox *>(b) ? QStyle::SE_CheckBoxContents
                                                               : QStyle::SE_PushButtonContents;
            box = b->style()->subElementRect(contents, &opt, b);
            text = b->text();
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            // contentsRect leaves out the label's frame and margins, which the text cannot use.
            box = label->contentsRect();
            text = label->text();
        } else {
            continue;
        }
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(text.isEmpty());
        // The text is measured in the widget's own font, the one it is drawn in, against the width
        // and height of its box.
        EXPECT_LE(fm.horizontalAdvance(text), box.width()) << "\"" << text.toStdString() << "\" in " << box.width();
        EXPECT_LE(fm.height(), box.height());
        EXPECT_GE(w->font().pixelSize(), 11);
    }
}
