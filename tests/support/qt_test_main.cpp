// Test main for tests that need Qt: offscreen platform, a private config
// folder so no test touches the user's settings, and a QApplication.
#include "TestEnv.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
QString g_configHome;
}

QString testenv::configHome()
{
    return g_configHome;
}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    config.setAutoRemove(true);
    g_configHome = config.path();
    qputenv("XDG_CONFIG_HOME", g_configHome.toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral(SPINACZ_APP_ID));
    return RUN_ALL_TESTS();
}
