#pragma once
// The session bus through GLib's D-Bus library. Qt's own bus module reads
// every incoming string with a decoder that drops a leading byte-order mark
// (U+FEFF), so a text sent to the service would not come back whole; here
// strings travel as the exact UTF-8 they are.
#include "service/BusNames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GError GError;

namespace sessionbus {

// The largest message the bus carries, its header included, and the longest
// string (in UTF-8 bytes) that a message of one string can carry: what the
// header of a method call or its answer leaves over.
inline constexpr qsizetype kMaxMessageBytes = busnames::kMaxMessageBytes;
inline constexpr qsizetype kMaxStringBytes = busnames::kMaxStringBytes;

// The text as UTF-8, every character kept, a leading U+FEFF included. A bus
// string holds no U+0000 and no half of a surrogate pair: nothing then.
std::optional<QByteArray> toBus(QStringView text);
// The text of a bus string (valid UTF-8), a leading U+FEFF included.
QString fromBus(QByteArrayView utf8);

// The message of error, without the remote error name a D-Bus failure puts
// before it; frees error.
QString takeMessage(GError *error);

// A connection of its own to the bus at address (the session bus when
// empty), or nullptr with the reason in error. Unref with g_object_unref.
GDBusConnection *connect(const QString &address, QString *error);

// A GLib main context run on a thread of its own, for as long as it lives.
// What setUp registers with the bus (it runs on that thread first, with the
// context as its default) is served there, so the bus is answered whatever
// the toolkit's own event loop is doing.
class ServingThread {
public:
    explicit ServingThread(const std::function<void()> &setUp); // returns once setUp has run
    ~ServingThread();                                           // stops it, when not stopped yet
    ServingThread(const ServingThread &) = delete;
    ServingThread &operator=(const ServingThread &) = delete;

    // Stops the loop and waits for the thread; once more, does nothing.
    // What is invoked after it never runs.
    void stop();

    // Runs fn on that thread, after what is queued there before it; what is
    // still queued when the thread stops runs on the thread that stops it.
    void invoke(std::function<void()> fn);
    // Runs fn on that thread once milliseconds have passed; dropped unrun
    // when the thread stops first.
    void invokeAfter(unsigned milliseconds, std::function<void()> fn);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sessionbus
