#pragma once
// What the bus side asks of the program for a ConvertText request. The
// program's shell implements it; the bus side knows nothing else of the
// shell.
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace service {

// A converted text in UTF-8, shared by the answer on the bus and whoever
// else shows it, so it is never copied for either.
using Text = std::shared_ptr<const std::string>;

// The plain-text type.
inline const QString NSPasteboardTypeString = QStringLiteral("text/plain;charset=utf-8");

// The pasteboard of one request: the text another program sent, and the
// place its answer goes. Used on the bus side's own thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // The text of that type, valid UTF-8 without U+0000 as the bus carries
    // it; empty when there is none.
    virtual std::string_view stringForType(const QString &type) const = 0;
    // Removes every item and type.
    virtual void clearContents() = 0;
    // Puts the text there, which hands it back to the requester at once;
    // false when the pasteboard cannot carry a text that long back (nothing
    // is put there then).
    virtual bool setStringForType(Text utf8, const QString &type) = 0;
    // Runs step once the next text put there has gone out to the requester
    // in full (or been let go unsent), on whichever thread lets it go: it
    // only hands work on. Dropped when no text is put there. Work for anyone
    // else waits for it, so nothing competes with the answer on its way.
    virtual void afterAnswer(std::function<void()> step) = 0;
    // The longest text, in UTF-8 bytes, it carries back.
    virtual std::size_t largestString() const = 0;
    // The request arrived while one of the program's own windows had the
    // focus, so it came from inside the program. Judged as it arrived, never
    // when its turn came; a request sent before the program had any window
    // never came from inside.
    virtual bool cameFromInside() const = 0;
};

class TextService {
public:
    virtual ~TextService() = default;

    // On the UI thread, when the host begins to serve with this service:
    // what requests read of the program (its settings, whether one of its
    // windows has the focus) is brought up to date.
    virtual void update() = 0;

    // On any thread, without the UI thread: whether one of the program's
    // windows has the focus now, as the display server has it where it can
    // be asked (within a short deadline). The bus side asks it as each
    // request arrives.
    virtual bool ourWindowHasTheFocus() const = 0;

    // One request, on the bus side's own thread, never on the UI thread.
    // userData is not read. The converted text goes back through the
    // pasteboard; a refused request leaves error set to what its sender is
    // told (usedFromInsideMessage(), tooLargeMessage() or another reason)
    // and nothing put on the pasteboard. A request that neither puts a text
    // there nor sets error is answered with what the pasteboard holds.
    virtual void Event_ServiceInvoked(Pasteboard *pboard, const QString &userData, QString &error) = 0;

    // On the bus side's own thread, after a request was served when no
    // other waits or is being served: no answer is on its way but those
    // already given.
    virtual void allServed() {}
};

// What the sender of a refused request is told.
QString usedFromInsideMessage();
QString tooLargeMessage();

} // namespace service
