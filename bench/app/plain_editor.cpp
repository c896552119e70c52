// The yardstick for editing at size: a bare QPlainTextEdit in a main
// window, with only the editor's own keys (Ctrl+Z, Ctrl+Shift+Z, the
// clipboard keys) and Ctrl+Q to end. The real-session checks drive it with
// the same keys as the program to compare texts, time and memory.
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QShortcut>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("plain editor"));
    auto *editor = new QPlainTextEdit(&window);
    window.setCentralWidget(editor);
    auto *quit = new QShortcut(QKeySequence::Quit, &window);
    QObject::connect(quit, &QShortcut::activated, &app, &QApplication::quit);
    window.resize(1000, 800);
    window.show();
    editor->setFocus();
    return app.exec();
}
