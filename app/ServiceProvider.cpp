#include "ServiceProvider.h"
#include "platform/EventQuery.h"

#include "app/App.h"
#include "app/Desktop.h"
#include "platform/Exceptions.h"
#include "platform/LaunchFeedback.h"
#include "settings/AESAlert.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace {

const QString kInsideAlert = QStringLiteral(
    "[1][Usługa systemowa przeznaczona jest do użycia w\u00A0innych aplikacjach||Nie używaj usługi "
    "systemowej z\u00A0wnętrza Rovoveri riraza, to nie tak działa. Otwórz swój ulubiony edytor tekstu, "
    "zaznacz w\u00A0nim tekst, a\u00A0następnie użyj usługi.\u00A0Spinacz riraza uruchomi się w\u00A0tle "
    "i\u00A0zrobi\u00A0swoje.][OK]");

void minimiseOurWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow())
            w->showMinimized();
}

} // namespace

bool aWindowOfOursHasTheFocus()
{
    const QWindow *focus = QGuiApplication::focusWindow();
    return focus && focus->isVisible() && !(focus->windowStates() & Qt::WindowMinimized);
}

const QString MyNSServiceProviderMBS::kUsedInsideError = QStringLiteral(
    "Usługa systemowa przeznaczona jest do użycia w\u00A0innych aplikacjach, a\u00A0teraz aktywne jest okno "
    "programu Spinacz riraza. Przejdź do programu, w\u00A0którym zaznaczasz tekst, i\u00A0spróbuj ponownie.");
const QString MyNSServiceProviderMBS::kTooLargeError = QStringLiteral(
    "Tekst jest za duży, by Spinacz riraza mógł go oddać przez magistralę sesji (najwyżej 128\u00A0MiB "
    "w\u00A0jednej wiadomości). Podziel go na mniejsze części.");

MyNSServiceProviderMBS::MyNSServiceProviderMBS()
    : hideApplication(&minimiseOurWindows), beep(&QApplication::beep)
{
}

void MyNSServiceProviderMBS::Event_ServiceInvoked(Pasteboard *pboard, const QString & /*userData*/, QString &error)
{
    serve(pboard, error, true);
}

void MyNSServiceProviderMBS::serveEarlyRequest(Pasteboard *pboard, QString &error)
{
    serve(pboard, error, false);
}

void MyNSServiceProviderMBS::serve(Pasteboard *pboard, QString &error, bool mayComeFromInside)
{
    GEMDOS::DebugLog(QStringLiteral("Usługa: tak?"));
    App &app = theApp();
    if (mayComeFromInside && aWindowOfOursHasTheFocus()) {
        refuseFromInside(error);
        return;
    }

    QString text;
    try {
        GEMDOS::DebugLog(QStringLiteral("Usługa: próbuję tekstu\u2026"));
        if (!pboard)
            throw rt::NilObjectException("no pasteboard");
        text = pboard->stringForType(NSPasteboardTypeString);
    } catch (...) {
        GEMDOS::DebugLog(QStringLiteral("Usługa: upsik."));
        beep();
        text.clear();
    }
    if (text.isEmpty())
        return;

    GEMDOS::DebugLog(QStringLiteral("Usługa: jest tekst!"));
    if (prefs::g.hideWindow) {
        GEMDOS::DebugLog(QStringLiteral("Usługa: ukrywam apkę"));
        hideApplication();
    }

    const QString result = app.zepnijZnaki(text);

    GEMDOS::DebugLog(QStringLiteral("Usługa: oddajemy\u2026"));
    pboard->clearContents();
    if (!pboard->setStringForType(result, NSPasteboardTypeString)) {
        // Nothing is handed back, so nothing changes here either.
        GEMDOS::DebugLog(QStringLiteral("Usługa: wynik za duży"));
        error = kTooLargeError;
        return;
    }

    // The main window takes the result once the answer is out. A closed
    // main window opens for it, leaving the focus with the requester.
    QMetaObject::invokeMethod(&m_afterAnswer, [result] {
        desktop::guarded("ServiceInvoked", [&result] {
            const ShellWindows &windows = theApp().windows;
            if (!windows.winMain || !windows.setMainText) {
                GEMDOS::DebugLog(QStringLiteral("brak okna: winMain"));
                return;
            }
            QWidget *main = nullptr;
            {
                platform::QuietOpening quietly;
                main = windows.winMain();
            }
            windows.setMainText(main, result);
        });
    }, Qt::QueuedConnection);
}

void MyNSServiceProviderMBS::refuseFromInside(QString &error)
{
    error = kUsedInsideError;
    if (m_insideAlertShowing)
        return;
    // One alert at a time, shown once the requester has its answer.
    m_insideAlertShowing = true;
    QMetaObject::invokeMethod(&m_afterAnswer, [this] {
        desktop::guarded("ServiceInvoked", [] { AES::form_alert(1, kInsideAlert, nullptr); });
        m_insideAlertShowing = false;
    }, Qt::QueuedConnection);
}

bool MyNSServiceProviderMBS::IsEventImplemented(const QString &name) const
{
    static constexpr platform::HandledEvents events{"MyNSServiceProviderMBS", "ServiceInvoked"};
    return events.contains(name);
}
