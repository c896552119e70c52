#pragma once
// Shared test helpers.
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <string>

namespace testenv {

// The private config folder the test main points XDG_CONFIG_HOME at.
QString configHome();

// The text with every character outside ASCII written as <U+XXXX>, so a
// failed comparison shows which no-break space or dash differs.
std::string codePoints(const QString &s);

// The first of the tools not installed (found on PATH), empty when all are.
inline QString missingTool(std::initializer_list<const char *> tools)
{
    for (const char *tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return QString();
}

// Waits, events running, until the condition holds (true) or the
// milliseconds pass (false).
bool waitFor(const std::function<bool()> &condition, int ms = 10000);

// The options that have xvfb-run pick a free display itself, searching from
// a display number of this run's own: test programs that start X servers at
// the same time then do not reach for the same number, where one server's
// end could take another's socket with it.
QStringList xvfbRunDisplayOptions();

// Runs the named test of this program again, alone, on an X server of its
// own (it picks a free display itself, -displayfd, so that tests running at
// the same time never share one), under openbox when asked, with the
// variable flag set to 1 and the arguments after its own. Fails the calling
// test when that run fails.
void runAgainOnOwnDisplay(const char *flag, const QString &test, const QString &screen, bool windowManager,
                          const QStringList &arguments = {});

} // namespace testenv
