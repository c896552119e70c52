// spinacz-usluga: converts the selected text (or, without a selection, the
// clipboard's text) with the running program and puts the result on the
// clipboard, ready to paste. Meant for a keyboard shortcut of the desktop.
#include "app/UslugaClient.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QClipboard *clipboard = QGuiApplication::clipboard();
    QString text;
    if (clipboard->supportsSelection())
        text = clipboard->text(QClipboard::Selection);
    if (text.isEmpty())
        text = clipboard->text(QClipboard::Clipboard);
    if (text.isEmpty()) {
        std::fprintf(stderr, "spinacz-usluga: no text selected\n");
        return 1;
    }

    QString error;
    const std::optional<QString> result = usluga::convert(QString(), text, &error);
    if (!result) {
        std::fprintf(stderr, "spinacz-usluga: %s\n", qPrintable(error));
        return 2;
    }

    // Plain text only.
    auto *data = new QMimeData;
    data->setText(*result);
    clipboard->setMimeData(data, QClipboard::Clipboard);
    // The clipboard lives in its owner: stay until another program takes it.
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    if (!clipboard->ownsClipboard())
        return 0; // a clipboard manager or the platform keeps it
    return app.exec();
}
