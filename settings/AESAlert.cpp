/*
 * Parses an alert definition string into an AlertDefinition, together with the lines to report to
 * the debug journal and the system log, and shows alerts through a presenter that can be replaced.
 * form_alert with a string parses it and sends each journal line to GEMDOS::DebugLog and each
 * system-log line to platform::systemLog. It answers -1 when the definition is refused, and
 * otherwise hands the alert to form_alert with an AlertDefinition, which calls whatever presenter
 * currentPresenter holds. The default presenter builds a QMessageBox; the scripted one records
 * what it is asked to show and replays set answers for tests.
 */
#include "AESAlert.h"

#include "settings/GEMDOS.h"
#include "platform/SystemLog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace AES {
namespace {

const QChar kLineEnd = u'\n';

// A function-local static, so the default message-box presenter is built on first use;
// setAlertPresenter replaces it by assigning through the returned reference.
std::shared_ptr<AlertPresenter> &currentPresenter()
{
    static std::shared_ptr<AlertPresenter> presenter = std::make_shared<MessageBoxPresenter>();
    return presenter;
}

QMessageBox::Icon iconFor(int value)
{
    switch (value) {
    case 1:
        return QMessageBox::Warning;
    case 2:
        return QMessageBox::Critical;
    case 3:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information; // 0 (note) and the unused 4..9
    }
}

} // namespace

AlertParse parseAlert(const QString &definition)
{
    AlertParse result;
    // Appends the reason to the journal and returns a copy of result with alert still empty, so a
    // refused definition never yields anything to show.
    const auto refuse = [&result](const char *why) {
        result.journal << QStringLiteral("form_alert: incorrect parameter string, ") + QLatin1String(why);
        return result;
    };

    if (!definition.startsWith(u'['))
        return refuse("[ expected");
    // The icon field holds exactly one character; a character outside the
    // BMP takes two UTF-16 units.
    const bool pair = definition.size() > 2 && definition[1].isHighSurrogate() && definition[2].isLowSurrogate();
    // For "[1][Hi][OK]" iconEnd is 2; a surrogate pair in the icon field makes it 3. A non-digit
    // icon character is accepted and leaves icon at 0.
    const qsizetype iconEnd = pair ? 3 : 2;
    int icon = 0;
    if (definition.size() > 1 && definition[1] >= u'0' && definition[1] <= u'9')
        icon = definition[1].unicode() - u'0';
    // The icon field must be closed by "][" right after its one character; "[12][Hi][OK]" is
    // refused here.
    if (QStringView(definition).mid(iconEnd, 2) != QLatin1String("]["))
        return refuse("] expected");

    // For "[3][Hello][OK]" rest is "Hello][OK]", messageEnd is 5 and message is "Hello".
    const QString rest = definition.mid(iconEnd + 2);
    const qsizetype messageEnd = rest.indexOf(u']');
    if (messageEnd < 0)
        return refuse("] missing");
    QString message = rest.left(messageEnd);
    QString explanation;
    // Example "[1][Disk full||Free|space][OK]": message is cut at its "||" to "Disk full",
    // explanation becomes "Free\nspace". Single bars become line ends only when a "||" is present.
    const qsizetype doubleBar = rest.indexOf(QLatin1String("||"));
    if (doubleBar >= 0) {
        explanation = rest.mid(doubleBar + 2);
        const qsizetype inMessage = message.indexOf(QLatin1String("||"));
        if (inMessage >= 0)
            message.truncate(inMessage);
        const qsizetype explanationEnd = explanation.indexOf(u']');
        if (explanationEnd >= 0) {
            explanation.truncate(explanationEnd);
            explanation.replace(u'|', kLineEnd);
        } else {
            // The explanation then keeps everything after the "||", and parsing goes on with only
            // this journal line recorded.
            result.journal << QStringLiteral("form_alert: incorrect parameter string, no closing ], trying to ignore");
        }
        message.replace(u'|', kLineEnd);
    }

    // The first "][" in rest starts the buttons field; for "Hello][OK|Cancel]" buttons becomes
    // "OK|Cancel]".
    const qsizetype buttonsStart = rest.indexOf(QLatin1String("]["));
    if (buttonsStart < 0)
        return refuse("no buttons");
    QString buttons = rest.mid(buttonsStart + 2);
    if (!buttons.endsWith(u']'))
        return refuse("final ] missing");
    // Dropping the closing bracket before splitting, so "OK|Cancel" gives two captions.
    buttons.chop(1);
    // An empty field splits into one empty caption: the alert still shows.
    const QStringList captions = buttons.split(u'|');
    // Four or more captions are refused with a system-log line instead of a journal line;
    // form_alert still answers -1.
    if (captions.size() > 3) {
        result.systemLog << QStringLiteral("form_alert: too many buttons");
        return result;
    }
    // Captions keep their spaces; selectable and defaultButton keep their defaults (false, 1).
    result.alert = AlertDefinition{icon, message.trimmed(), explanation.trimmed(), captions};
    return result;
}

std::int64_t MessageBoxPresenter::present(const AlertDefinition &alert, QWidget *parent)
{
    QMessageBox box(parent);
    box.setWindowTitle(QString());
    box.setTextFormat(Qt::PlainText);
    box.setIcon(iconFor(alert.icon));
    box.setText(alert.message);
    box.setInformativeText(alert.explanation);
    // Texts are shown as they are, never read as markup.
    for (QLabel *label : box.findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        if (alert.selectable && !label->text().isEmpty())
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }

    // Caption i takes role i: the action button accepts, cancel rejects, the alternate is
    // destructive.
    static constexpr QMessageBox::ButtonRole roles[] = {QMessageBox::AcceptRole, QMessageBox::RejectRole,
                                                        QMessageBox::DestructiveRole};
    QPushButton *buttons[3] = {};
    for (qsizetype i = 0; i < alert.captions.size() && i < 3; ++i)
        buttons[i] = box.addButton(alert.captions[i], roles[i]);
    // defaultButton 1..3 becomes index 0..2. An out-of-range value, or a number with no caption
    // behind it, falls back to the first button: defaultButton 3 with two captions picks the
    // action button.
    const int preferred = alert.defaultButton - 1;
    QPushButton *defaultButton = preferred >= 0 && preferred < 3 && buttons[preferred] ? buttons[preferred]
                                                                                       : buttons[0];
    if (defaultButton) {
        box.setDefaultButton(defaultButton);
        defaultButton->setFocus();
    }
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();

    // Only the buttons added here count; closing the box any other way leaves clicked unmatched
    // and gives 0.
    const QAbstractButton *clicked = box.clickedButton();
    for (int i = 0; i < 3; ++i)
        if (clicked && clicked == buttons[i])
            return i + 1;
    return 0;
}

std::int64_t ScriptedAlertPresenter::present(const AlertDefinition &alert, QWidget *parent)
{
    // Every call is recorded, even once the answers run out. With answers {2}, the first call
    // returns 2 and the second returns 0.
    shown.push_back(alert);
    parents.push_back(parent);
    if (shown.size() > answers.size())
        return 0;
    return answers[shown.size() - 1];
}

std::shared_ptr<AlertPresenter> setAlertPresenter(std::shared_ptr<AlertPresenter> presenter)
{
    // The previous presenter is copied out before the assignment, so the caller can put it back
    // later.
    auto previous = currentPresenter();
    currentPresenter() = presenter ? std::move(presenter) : std::make_shared<MessageBoxPresenter>();
    return previous;
}

std::int64_t form_alert(std::int64_t /*number*/, const QString &definition, QWidget *parent)
{
    const AlertParse parsed = parseAlert(definition);
    for (const QString &line : parsed.journal)
        GEMDOS::DebugLog(line, false);
    for (const QString &line : parsed.systemLog)
        platform::systemLog(line);
    if (!parsed.alert)
        return -1;
    // The number is not read, so 0 is passed on.
    return form_alert(0, *parsed.alert, parent);
}

std::int64_t form_alert(std::int64_t /*number*/, const AlertDefinition &alert, QWidget *parent)
{
    // Held for the call, should the alert's own handlers replace the presenter.
    const std::shared_ptr<AlertPresenter> presenter = currentPresenter();
    return presenter->present(alert, parent);
}

} // namespace AES
