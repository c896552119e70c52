#pragma once
// Alerts described by one definition string:
//   "[icon][message||explanation][action|cancel|alternate]"
// form_alert shows the alert modally and answers 1, 2 or 3 for the button
// that closed it, 0 for none, -1 for a definition it refuses.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace AES {

// A parsed alert: icon value (a digit, else 0), message and explanation
// (trimmed), one to three captions (untrimmed): action, cancel, alternate.
struct AlertDefinition {
    int icon = 0;
    QString message;
    QString explanation;
    QStringList captions;
    // The message and explanation can be selected and copied (an address,
    // a file's place).
    bool selectable = false;
    // The button Return presses, which holds the focus as the alert opens:
    // 1 action, 2 cancel, 3 alternate; the action when there is no such
    // button.
    int defaultButton = 1;

    friend bool operator==(const AlertDefinition &, const AlertDefinition &) = default;
};

// What parsing a definition gives: the alert, or nothing when refused, and
// the lines it has to report, in order, to the debug journal and to the
// system log.
struct AlertParse {
    std::optional<AlertDefinition> alert;
    QStringList journal;
    QStringList systemLog;
};

// Parses a definition. No widgets: it runs without a display.
AlertParse parseAlert(const QString &definition);

// Shows a parsed alert and waits for it to close. Answers 1, 2 or 3 for the
// action, cancel or alternate button, 0 for any other way of closing.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual std::int64_t present(const AlertDefinition &alert, QWidget *parent) = 0;
};

// The message box: modal to the parent window when there is one, to the
// whole application otherwise.
class MessageBoxPresenter : public AlertPresenter {
public:
    std::int64_t present(const AlertDefinition &alert, QWidget *parent) override;
};

// For tests: keeps what it was asked to show and answers from a script
// (0 once the script is used up).
class ScriptedAlertPresenter : public AlertPresenter {
public:
    explicit ScriptedAlertPresenter(std::vector<std::int64_t> answers = {}) : answers(std::move(answers)) {}
    std::int64_t present(const AlertDefinition &alert, QWidget *parent) override;

    std::vector<std::int64_t> answers;
    std::vector<AlertDefinition> shown;
    std::vector<QWidget *> parents;
};

// Replaces the presenter (tests); nullptr restores the message box.
// Returns the previous one.
std::shared_ptr<AlertPresenter> setAlertPresenter(std::shared_ptr<AlertPresenter> presenter);

// The number is not read.
std::int64_t form_alert(std::int64_t number, const QString &definition, QWidget *parent = nullptr);
// The same for an alert made up in code, whose texts (a file name, say) may
// hold the brackets and bars of a definition string.
std::int64_t form_alert(std::int64_t number, const AlertDefinition &alert, QWidget *parent = nullptr);

} // namespace AES
