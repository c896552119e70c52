// spinacz-usluga: converts the selected text (or the clipboard's text, when
// that was set later or nothing is selected) with the running program and
// puts the result on the clipboard, ready to paste. Meant for a keyboard
// shortcut of the desktop. Ends with one of the codes of usluga::Exit, a
// message on standard error for each failure.
#include "client/UslugaClient.h"
#include "client/X11Selections.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

namespace {

int fail(const usluga::Failure &failure)
{
    std::fprintf(stderr, "spinacz-usluga: %s\n", failure.message.toUtf8().constData());
    return int(failure.code);
}

} // namespace

int main(int argc, char **argv)
{
    using usluga::Exit;
    const std::optional<x11::Selections> selections = x11::readSelections();
    if (!selections)
        return fail({Exit::NoDisplay, QStringLiteral("Brak ekranu X11 (zmienna DISPLAY), więc nie da się odczytać "
                                                     "zaznaczenia ani schowka. Uruchom spinacz-usluga w sesji "
                                                     "graficznej, np. skrótem klawiszowym pulpitu.")});
    const x11::SelectionContent &primary = selections->primary;
    const x11::SelectionContent &clipboardContent = selections->clipboard;
    const usluga::Source source =
        usluga::chooseSource({!primary.bytes.isEmpty(), primary.takenAt},
                             {!clipboardContent.bytes.isEmpty(), clipboardContent.takenAt});
    if (source == usluga::Source::None)
        return fail({Exit::NoText, QStringLiteral("Nie zaznaczono tekstu, a schowek nie zawiera tekstu. Zaznacz "
                                                  "tekst (albo skopiuj go: Ctrl+C) i spróbuj ponownie.")});
    const bool fromSelection = source == usluga::Source::Selection;
    const x11::SelectionContent &taken = fromSelection ? primary : clipboardContent;
    usluga::Failure failure;
    const std::optional<QString> text =
        usluga::decodeText(taken.bytes, taken.latin1,
                           fromSelection ? QStringLiteral("Zaznaczony tekst") : QStringLiteral("Tekst ze schowka"),
                           &failure);
    if (!text)
        return fail(failure);

    // The result goes to the same X11 display the text came from.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const std::optional<QString> result = usluga::convert(QString(), *text, &failure);
    if (!result)
        return fail(failure);

    // Plain text only.
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto *data = new QMimeData;
    data->setText(*result);
    clipboard->setMimeData(data, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard())
        return fail({Exit::ClipboardNotTaken,
                     QStringLiteral("Nie udało się umieścić zamienionego tekstu w schowku. Spróbuj ponownie; jeśli "
                                    "to się powtarza, zamknij program, który zajmuje schowek.")});
    // The clipboard lives in its owner: stay until another program takes it
    // (on the way out, a clipboard manager is handed a copy).
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    return app.exec();
}
