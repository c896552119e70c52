#pragma once
// The help and about windows as the program reaches them: through
// App::windows, on a registered application object with the version data
// 2.5.0.38, one screen, the resources folder of the build tree, the system
// log and the browser captured.
#include "tests/support/TestEnv.h"
#include "app/App.h"
#include "app/Pictures.h"
#include "help/HTMLViewer.h"
#include "help/HelpModule.h"
#include "help/toolHelp.h"
#include "help/winAbout.h"
#include "help/winHelp.h"
#include "help/winHelp_p.h"
#include "platform/Screens.h"
#include "platform/SystemLog.h"
#include "settings/AES.h"
#include "settings/GEMDOS.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

// Takes the addresses the program hands to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class HelpTest : public ::testing::Test {
protected:
    static inline const QString kResources = QStringLiteral(SPINACZ_TEST_RESOURCES);

    void SetUp() override
    {
        app.setVersionData(2, 5, 0, 38, 0, QString(), QString(), QString());
        app.registerAsApplicationObject();
        helpwin::join(app);
        AES::resetTableForTesting();
        GEMDOS::clearJournalForTesting();
        platform::setScreensForTesting([] {
            return std::vector<platform::ScreenInfo>{{0, 0, 1600, 1000, 0, 0, 1600, 1000}};
        });
        pictures::setFolderForTesting(kResources);
        helpwin::resourcesFolder = [] { return kResources; };
        helpwin::systemImage = [](const QString &) { return QIcon(); };
        previousLog = platform::setSystemLogSink(log);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setSystemLogSink(previousLog);
        pictures::setFolderForTesting(QString());
        platform::setScreensForTesting({});
    }

    // A text by its code points, so that U+00A0 and U+2026 show in a failure.
    static std::string codePoints(const QString &s) { return testenv::codePoints(s); }

    // The journal's lines that start with the prefix.
    static QStringList journalLines(const QString &prefix)
    {
        QStringList lines;
        for (const QString &line : GEMDOS::dziennik_all().split(QLatin1Char('\n')))
            if (line.startsWith(prefix))
                lines << line;
        return lines;
    }

    App app;
    UrlCatcher browser;
    std::shared_ptr<platform::RecordingSystemLog> log = std::make_shared<platform::RecordingSystemLog>();
    std::shared_ptr<platform::SystemLogSink> previousLog;
};
