#pragma once
// The program's Qt application: no failure leaves an event handler, the
// termination signals and the end of the session take the one quit path,
// and the toolkit's activation and palette changes reach the application
// object's events.
#include <QApplication>

#include <functional>

class QSocketNotifier;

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
