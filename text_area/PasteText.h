#pragma once
// The text a paste brings, taken when the paste is given. The toolkit reads
// another program's clipboard while the whole program waits on that program
// (seconds for a large text, for ever for one that hangs); under X11 the
// text of another program is read here on a worker, over a connection of its
// own, within deadlines that let a text still coming in go on to its end
// and one size cap, the UI thread free meanwhile.
// The request for it leaves as the paste is given, on a connection opened
// ahead: the owner asked is the one that holds the text then, whatever
// another program copies before the worker gets to the answer.
// The program's own text, and every display server but X11, are taken from
// the toolkit at once, as it has them at hand; but the program's own large
// selection, made when asked, is made on a worker, or by whichever thread
// asked for it first, and the paste goes on once it is made.
// The reads, which wait on another program, hold threads of their own
// (platform::runAside): the work on the text never waits behind them.
#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace textarea {

class TextMadeOnce;

// How long the owner of a clipboard may take to answer, and to hand over a
// text that does not keep coming (x11::ReadDeadlines::baseMs: a text that
// keeps coming in pieces is read on, within the reader's bounds), and how
// much text is taken, in UTF-8 (what the program takes from other programs
// at once, 0: that much).
struct PasteLimits {
    int deadlineMs = 15000;
    long long maxBytes = 0;
};
// For reads started from now on (tests shorten them).
void setPasteLimits(PasteLimits limits);

// Whether source is the data the toolkit holds for the text of another
// program's clipboard or selection, which it reads only when asked for it,
// on the UI thread.
bool isAnotherProgramsText(const QMimeData *source);

class PasteText {
public:
    // The text of the clipboard, or of the primary selection, as it is now:
    // read at once, or from now on, on a worker.
    static std::shared_ptr<PasteText> take(QClipboard::Mode mode);
    // The text made, made on a worker when no thread makes it yet; nothing
    // waits for it meanwhile.
    static std::shared_ptr<PasteText> of(const TextMadeOnce &made);
    // Under X11, opens the connection the next paste asks on, on a worker,
    // unless it is open or on its way (take opens the one after itself).
    static void prepare();
    // A read not yet ended runs on to its end, its text dropped, unless the
    // program ends first: it is broken off then.
    ~PasteText() = default;
    PasteText(const PasteText &) = delete;
    PasteText &operator=(const PasteText &) = delete;

    // Whether the read has ended.
    bool isReady() const { return m_ready; }
    // Once ready: the text (empty when there was none), or nothing when the
    // owner did not hand it over whole within the deadline and size cap.
    const std::optional<QString> &text() const { return m_text; }
    // Runs done on the UI thread once the read has ended (at once when it
    // has), unless context is gone first.
    void whenReady(QObject *context, std::function<void()> done);

    PasteText() = default;

    struct Read;

private:
    static std::shared_ptr<PasteText> readFrom(const QByteArray &display, QClipboard::Mode mode);
    void finish(std::optional<QString> text);

    bool m_ready = false;
    std::optional<QString> m_text;
    QPointer<QObject> m_context;
    std::function<void()> m_done;
};

} // namespace textarea
