// Process entry.
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral(SPINACZ_APP_ID));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Spinacz riraza"));
    return 0;
}
