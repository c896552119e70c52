#include "ServiceProvider.h"
#include "platform/EventQuery.h"

#include "app/App.h"
#include "platform/Exceptions.h"
#include "settings/AESAlert.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"

#include <QApplication>
#include <QWidget>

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

MyNSServiceProviderMBS::MyNSServiceProviderMBS()
    : hideApplication(&minimiseOurWindows), beep(&QApplication::beep)
{
}

void MyNSServiceProviderMBS::Event_ServiceInvoked(Pasteboard *pboard, const QString & /*userData*/,
                                                  QString & /*error*/)
{
    GEMDOS::DebugLog(QStringLiteral("Usługa: tak?"));
    App &app = theApp();
    if (app.jestem_aktywny) {
        AES::form_alert(1, kInsideAlert, nullptr);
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

    if (!app.windows.winMain || !app.windows.setMainText)
        GEMDOS::DebugLog(QStringLiteral("brak okna: winMain"));
    else
        app.windows.setMainText(app.windows.winMain(), result);

    GEMDOS::DebugLog(QStringLiteral("Usługa: oddajemy\u2026"));
    pboard->clearContents();
    pboard->setStringForType(result, NSPasteboardTypeString);
}

bool MyNSServiceProviderMBS::IsEventImplemented(const QString &name) const
{
    static constexpr platform::HandledEvents events{"MyNSServiceProviderMBS", "ServiceInvoked"};
    return events.contains(name);
}
