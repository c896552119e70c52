#pragma once
// The system service: text sent from another program is converted with the
// text engine on the bus side's own thread, handed back, and then shown in
// the main window.
#include "service/TextService.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace prefs {
struct Model;
}

// Whether one of our windows holds the keyboard focus now, as the toolkit
// knows it at this moment: closing, hiding or minimising the focused window,
// or the focus going to another program, leaves none. On the UI thread; the
// service reads the same state, which the UI thread keeps current on every
// change of the focus.
bool aWindowOfOursHasTheFocus();

// The pasteboard of one request.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // The text of that type; empty when there is none.
    virtual QString stringForType(const QString &type) = 0;
    // Removes every item and type.
    virtual void clearContents() = 0;
    // Puts the text there; false when the pasteboard cannot carry a text
    // that long back to the requester (nothing is put there then).
    virtual bool setStringForType(const QString &text, const QString &type) = 0;
};

// The plain-text type.
inline const QString NSPasteboardTypeString = QStringLiteral("text/plain;charset=utf-8");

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

    // One request on the UI thread. userData is not read. The converted text
    // is on the pasteboard when this returns; the main window takes it
    // afterwards, from the event loop, so the requester has its answer
    // first. A refused request leaves error set and the pasteboard as it was.
    void Event_ServiceInvoked(Pasteboard *pboard, const QString &userData, QString &error);
    // The same for a request sent before the program had opened any window:
    // that one cannot come from inside the program and is never refused so.
    void serveEarlyRequest(Pasteboard *pboard, QString &error);
    // Whether the class handles the event of that name itself.
    bool IsEventImplemented(const QString &name) const;

    // On the UI thread: takes the settings and the focus as they are now for
    // the requests that follow. It runs by itself whenever the focus changes
    // and whenever the event loop has nothing more to do.
    void update() override;
    // Any thread: converts with the settings last taken, refusing while one
    // of our windows has the focus (unless early).
    service::Answer convert(std::string_view utf8, std::size_t largest, bool early) override;
    // The main window shows the result once it has gone out; of results
    // that wait for it, only the latest is shown.
    void answered(const service::Answer &answer) override;

    // Hides the whole program (every window of ours is minimised).
    std::function<void()> hideApplication;
    // The system beep.
    std::function<void()> beep;

private:
    struct Settings;
    class Hooks;
    class Journal;

    service::Answer serve(std::string_view utf8, std::size_t largest, bool forBus, Journal &journal);
    void serveOnUiThread(Pasteboard *pboard, QString &error, bool early);
    void refuseFromInside();
    void show(service::Text result);
    void showLatest();
    // Runs fn on the UI thread: at once when called there, else from its
    // event loop, after what was handed over before.
    void onUiThread(std::function<void()> fn);

    // The settings the service converts with, taken on the UI thread.
    mutable std::mutex m_settingsLock;
    std::shared_ptr<const Settings> m_settings;
    std::unique_ptr<prefs::Model> m_taken; // what they were taken from

    // The alert of a request from inside is showing: later ones are
    // refused without another.
    std::atomic<bool> m_insideAlertShowing = false;

    // The latest result that waits for the main window.
    std::mutex m_latestLock;
    service::Text m_latest;

    // Steps that run in the event loop; they go with the provider.
    std::unique_ptr<Hooks> m_hooks;
};
