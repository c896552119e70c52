#pragma once
// The system service: text sent from another program is converted with the
// text engine on the bus side's own thread, handed back, and then shown in
// the main window.
#include "platform/X11Focus.h"
#include "service/TextService.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Whether one of our windows holds the keyboard focus now, as the toolkit
// knows it at this moment: closing, hiding or minimising the focused window,
// or the focus going to another program, leaves none. On the UI thread.
// Where the display server cannot be asked, the service reads the same
// state, which the UI thread keeps current on every change of the focus.
bool aWindowOfOursHasTheFocus();

class MyNSServiceProviderMBS : public service::TextService {
public:
    // On the UI thread.
    MyNSServiceProviderMBS();
    ~MyNSServiceProviderMBS() override;
    MyNSServiceProviderMBS(const MyNSServiceProviderMBS &) = delete;
    MyNSServiceProviderMBS &operator=(const MyNSServiceProviderMBS &) = delete;

    // What a refused request's sender is told through error.
    static const QString kUsedInsideError; // one of our windows has the focus
    static const QString kTooLargeError;   // the converted text would not fit

    // One request, on the bus side's thread (or on the UI thread). Refused
    // when it arrived while one of our windows had the focus (the bus side
    // asks ourWindowHasTheFocus then), unless it came before any window:
    // the alert that says why comes once the requester has its answer, if
    // one of our windows still has the focus then, and not while another
    // shows nor for 10 s after the user has closed it.
    // Otherwise the text is converted with the settings last taken and put
    // on the pasteboard; once that answer has gone out, the main window
    // takes it, from the event loop. A pasteboard without text ends the
    // request there.
    void Event_ServiceInvoked(service::Pasteboard *pboard, const QString &userData, QString &error) override;
    // Once every request has been served: the main window may take the
    // latest result, none other being on its way.
    void allServed() override;
    // Whether the class handles the event of that name itself.
    bool IsEventImplemented(const QString &name) const;

    // On the UI thread: takes the settings and the focus as they are now for
    // the requests that follow. It runs by itself whenever the focus changes
    // and whenever the event loop has nothing more to do.
    void update() override;

    // Any thread: whether one of our windows has the focus now, asked of
    // the X server (platform::X11Focus). On another display server, or when
    // the server does not answer in time, as the toolkit knows it: on the
    // UI thread as it is now, elsewhere as the UI thread last saw it.
    bool ourWindowHasTheFocus() const override;

    // Hides the whole program (every window of ours is minimised).
    std::function<void()> hideApplication;

protected:
    // How long after the refusal's alert has closed requests from inside
    // bring no other (10 s).
    void setQuietAfterAlert(std::chrono::milliseconds quiet);

private:
    class ConversionSettings;
    class FocusWatch;
    class InsideRefusal;
    class MainWindowHandOver;
    class Journal;

    // Runs the step on the UI thread: at once when called there, else from
    // its event loop, after what was handed over before.
    void onUiThread(std::function<void()> step);

    // Carries the steps that run in the event loop for the requests (the
    // journal's lines, hiding); those not yet run go with it.
    std::unique_ptr<QObject> m_uiThread;
    // Where the focus is, asked of the display server; opened ahead.
    platform::X11Focus m_display;
    std::unique_ptr<ConversionSettings> m_settings;
    std::unique_ptr<FocusWatch> m_focus;
    std::unique_ptr<InsideRefusal> m_insideRefusal;
    std::unique_ptr<MainWindowHandOver> m_mainWindow;
};
