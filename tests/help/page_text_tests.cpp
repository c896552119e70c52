// The help pages' text as the viewer shows it: a page edited by hand must not
// show the marks of a bad edit: pieces of a character entity ("nbsp;", a
// lone "&"), a word written twice in a row, or a run of words shown twice.
#include "help_support.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The words of a text, in order; a no-break space parts words as a space
// does.
QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[\\w\\x{2011}-]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured().toLower();
    return words;
}

// How many words in a row, and how many letters in them at least, make a
// run that a page must not show twice.
constexpr int kRun = 6;
constexpr int kRunLetters = 24;

// What looks broken in a shown text, one line per finding.
QStringList brokenMarkup(const QString &shown)
{
    QStringList found;
    // The one entity a page may show as text is "&nbsp;", the one the
    // program writes; any other "&" is what is left of a broken entity.
    static const QRegularExpression bareAmpersand(QStringLiteral("&(?!nbsp;)"));
    static const QRegularExpression entityPiece(
        QStringLiteral("(?<!&)\\b(nbsp|ensp|emsp|thinsp|ndash|mdash|hellip|amp|lt|gt|quot|apos|shy|bdquo|rdquo|"
                       "ldquo|laquo|raquo|rsaquo|lsaquo)\\b;?|(?<![&\\w])#x?[0-9a-fA-F]+;"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = bareAmpersand.globalMatch(shown); it.hasNext();)
        found << QStringLiteral("a lone & at: ") + shown.mid(it.next().capturedStart(), 20);
    for (auto it = entityPiece.globalMatch(shown); it.hasNext();) {
        const auto m = it.next();
        // "nbsp" named in the text itself ("&nbsp;") is the entity, not a piece of one.
        if (m.capturedStart() > 0 && shown.at(m.capturedStart() - 1) == u'&')
            continue;
        found << QStringLiteral("an entity piece: ") + m.captured();
    }

    // The same word twice with nothing but blanks between ("i i"), and a
    // one-letter word run into itself ("aa").
    static const QRegularExpression twice(QStringLiteral("(?<!\\w)(\\w+)\\s+\\1(?!\\w)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression doubledLetter(QStringLiteral("(?<!\\w)([iwuazo])\\1(?!\\w)"),
                                                  QRegularExpression::CaseInsensitiveOption |
                                                      QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = twice.globalMatch(shown); it.hasNext();)
        found << QStringLiteral("a word twice: ") + it.next().captured().simplified().toLower();
    for (auto it = doubledLetter.globalMatch(shown); it.hasNext();)
        found << QStringLiteral("a word doubled: ") + it.next().captured().toLower();

    // A run of words shown twice; lists of short words ("i, w, u, a, z, o")
    // may well come again.
    const QStringList words = wordsOf(shown);
    QSet<QString> runs;
    for (qsizetype i = 0; i + kRun <= words.size(); ++i) {
        const QStringList run = words.mid(i, kRun);
        qsizetype letters = 0;
        for (const QString &w : run)
            letters += w.size();
        if (letters < kRunLetters)
            continue;
        const QString joined = run.join(u' ');
        if (runs.contains(joined))
            found << QStringLiteral("words shown twice: ") + joined;
        runs.insert(joined);
    }
    return found;
}

// The findings one a line, as a failure shows them.
std::string listed(const QStringList &findings)
{
    return findings.join(u'\n').toStdString();
}

} // namespace

TEST_F(HelpTest, EveryPageShowsItsTextWithoutTheMarksOfABrokenEdit)
{
    winHelp *w = winHelp::instance();
    for (const QString &key : winHelp::pageKeys()) {
        SCOPED_TRACE(key.toStdString());
        w->showPage(key);
        const QString shown = w->HTMLhelp().browser()->toPlainText();
        ASSERT_GT(wordsOf(shown).size(), 50);
        EXPECT_EQ(listed(brokenMarkup(shown)), "");
    }
}

TEST_F(HelpTest, MarksOfABrokenEditAreFound)
{
    struct Case {
        const char *html;
        QStringList found; // empty: nothing is found
    };
    const Case cases[] = {
        // The sentence as a bad edit left it on the preferences page.
        {"nierozdzielaj&#261;cym, aa&nbsp;w&nbsp;oknie <b>Opcje&hellip;</b> zaznacza oba rodzaje zmiennych;nbsp;wa&nbsp;"
         "w&nbsp;oknie <b>Opcje&hellip;</b> zaznacza oba rodzaje zmiennych;nbsp;oknie, kt&oacute;re otwiera",
         {"an entity piece: nbsp;", "an entity piece: nbsp;", "a word doubled: aa",
          "words shown twice: w oknie opcje zaznacza oba rodzaje",
          "words shown twice: oknie opcje zaznacza oba rodzaje zmiennych",
          "words shown twice: opcje zaznacza oba rodzaje zmiennych nbsp"}},
        {"Wielko&#347;&#263; i&nbsp;&amp;nbsp; w&nbsp;kodzie.", {}},
        {"Kliknij &amp; przytrzymaj.", {QStringLiteral("a lone & at: & przytrzymaj.")}},
        {"Zaznacz &ndash tekst.", {QStringLiteral("a lone & at: &ndash tekst.")}},
        {"Lista mieści ndash; 256 fraz.", {"an entity piece: ndash;"}},
        {"Zaznacz go i&nbsp;i&nbsp;skopiuj.", {"a word twice: i i"}},
        {"Okno <b>Okno</b> główne.", {"a word twice: okno okno"}},
        {"Wpisz tekst w polu tekstowym okna. Potem wpisz tekst w polu tekstowym okna.",
         {"words shown twice: wpisz tekst w polu tekstowym okna"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        QTextBrowser viewer;
        viewer.setHtml(QString::fromUtf8(c.html));
        EXPECT_EQ(listed(brokenMarkup(viewer.toPlainText())), listed(c.found));
    }
}
