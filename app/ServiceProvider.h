#pragma once
// The system service: text sent from another program is converted with the
// text engine, shown in the main window and handed back on the requester's
// pasteboard.
#include <QMap>
#include <QString>

#include <functional>

// The pasteboard of one request.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // The text of that type; empty when there is none.
    virtual QString stringForType(const QString &type) = 0;
    // Removes every item and type.
    virtual void clearContents() = 0;
    virtual void setStringForType(const QString &text, const QString &type) = 0;
};

// The plain-text type.
inline const QString NSPasteboardTypeString = QStringLiteral("text/plain;charset=utf-8");

// A pasteboard kept in memory: the one a bus request carries.
class MemoryPasteboard : public Pasteboard {
public:
    QString stringForType(const QString &type) override { return items.value(type); }
    void clearContents() override { items.clear(); }
    void setStringForType(const QString &text, const QString &type) override { items.insert(type, text); }

    QMap<QString, QString> items;
};

class MyNSServiceProviderMBS {
public:
    MyNSServiceProviderMBS();

    // One request. userData is not read and error is never written.
    void Event_ServiceInvoked(Pasteboard *pboard, const QString &userData, QString &error);
    // Whether the class handles the event of that name itself.
    bool IsEventImplemented(const QString &name) const;

    // Hides the whole program (every window of ours is minimised).
    std::function<void()> hideApplication;
    // The system beep.
    std::function<void()> beep;
};
