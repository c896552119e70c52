#pragma once
// The system service: text sent from another program is converted with the
// text engine, handed back on the requester's pasteboard and then shown in
// the main window.
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

// Whether one of our windows holds the keyboard focus now, as the toolkit
// knows it at this moment: closing, hiding or minimising the focused window,
// or the focus going to another program, leaves none.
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

class MyNSServiceProviderMBS {
public:
    MyNSServiceProviderMBS();
    MyNSServiceProviderMBS(const MyNSServiceProviderMBS &) = delete;
    MyNSServiceProviderMBS &operator=(const MyNSServiceProviderMBS &) = delete;

    // What a refused request's sender is told through error.
    static const QString kUsedInsideError;  // one of our windows has the focus
    static const QString kTooLargeError;    // the converted text would not fit

    // One request. userData is not read. The converted text is on the
    // pasteboard when this returns; the main window takes it afterwards, from
    // the event loop, so the requester has its answer first. A refused
    // request leaves error set and the pasteboard as it was.
    void Event_ServiceInvoked(Pasteboard *pboard, const QString &userData, QString &error);
    // The same for a request sent before the program had opened any window:
    // that one cannot come from inside the program and is never refused so.
    void serveEarlyRequest(Pasteboard *pboard, QString &error);
    // Whether the class handles the event of that name itself.
    bool IsEventImplemented(const QString &name) const;

    // Hides the whole program (every window of ours is minimised).
    std::function<void()> hideApplication;
    // The system beep.
    std::function<void()> beep;

private:
    void serve(Pasteboard *pboard, QString &error, bool mayComeFromInside);
    void refuseFromInside(QString &error);

    // The alert of a request from inside is showing: later ones are
    // refused without another.
    bool m_insideAlertShowing = false;
    // Steps that run from the event loop after the request is answered;
    // they go with the provider.
    QObject m_afterAnswer;
};
