// The program's icon: the desktop theme's icon of the program's entry first,
// the built-in picture when the theme has none.
#include "platform/ProgramIdentity.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QColor centreOf(const QIcon &icon)
{
    return icon.pixmap(48, 48).toImage().pixelColor(24, 24);
}

TEST(ProgramIcon, ThemeIconFirstBuiltInPictureOtherwise)
{
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QPixmap builtIn(48, 48);
    builtIn.fill(Qt::red);

    EXPECT_EQ(centreOf(platform::programIcon(QIcon(builtIn))), QColor(Qt::red)) << "no theme icon";

    const QDir hicolor(themes.filePath(QStringLiteral("hicolor")));
    ASSERT_TRUE(hicolor.mkpath(QStringLiteral("48x48/apps")));
    QFile index(hicolor.filePath(QStringLiteral("index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    index.close();
    QImage installed(48, 48, QImage::Format_ARGB32);
    installed.fill(Qt::blue);
    ASSERT_TRUE(installed.save(hicolor.filePath(QStringLiteral("48x48/apps/pl.riraza.Spinacz.png"))));
    // The theme is read again from the new search path.
    QIcon::setThemeSearchPaths({themes.path()});

    EXPECT_EQ(centreOf(platform::programIcon(QIcon(builtIn))), QColor(Qt::blue)) << "installed theme icon";

    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

} // namespace
