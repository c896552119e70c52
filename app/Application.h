#pragma once
// The program's Qt application: no failure leaves an event handler, the
// termination signals and the end of the session take the one quit path (a
// lost session manager ends nothing), the windows carry the program's icon
// and their own titles, and the toolkit's activation and palette changes
// reach the application object's events.
#include <QApplication>

#include <functional>

class QCoreApplication;
class QGuiApplication;
class QSocketNotifier;

// Installs the toolkit's own Polish texts (the text area's context menu,
// standard buttons); answers false, and the toolkit stays English, when
// they are not installed.
bool loadToolkitTranslations(QCoreApplication &app);

// Follows the session manager: its request to commit data (a checkpoint, or
// a logout that may still be cancelled) saves and the program goes on; the
// session's end, which reaches the application as its quit event, takes
// the one quit path.
void followSession(QGuiApplication &app);

class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // The application object's events, as start-up connects them.
    std::function<void()> activated;
    std::function<void()> deactivated;
    std::function<void()> appearanceChanged;

protected:
    bool event(QEvent *event) override;

private:
    void watchSignals();
    QSocketNotifier *m_signals = nullptr;
};
