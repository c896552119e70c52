#pragma once
// The text a paste brings, taken when the paste is given. The toolkit reads
// another program's clipboard while the whole program waits on that program
// (seconds for a large text, for ever for one that hangs); under X11 the
// text of another program is read here on a worker, over a connection of its
// own, within one deadline and one size cap, the UI thread free meanwhile.
// The request for it leaves as the paste is given, on a connection opened
// ahead: the owner asked is the one that holds the text then, whatever
// another program copies before the worker gets to the answer.
// The program's own text, and every display server but X11, are taken from
// the toolkit at once, as it has them at hand.
#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace textarea {

// How long the owner of a clipboard may take to hand its text over, from
// the first request to the last piece (long enough for tens of megabytes on
// a busy machine), and how much text is taken, in UTF-8 (what the program
// takes from other programs at once, 0: that much).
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
    // Under X11, opens the connection the next paste asks on, on a worker,
    // unless it is open or on its way (take opens the one after itself).
    static void prepare();
    // A read not yet ended is broken off.
    ~PasteText();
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
    std::shared_ptr<Read> m_read;
    QPointer<QObject> m_context;
    std::function<void()> m_done;
};

// The clipboard as the area's own copies leave it for its pastes. A copy or
// cut given while inputs wait acts in its turn, and a paste given after it
// has taken the clipboard's text before that: in its turn, the paste takes
// the text the copy left instead. Each acts as if it had acted when given: a
// copy that another program's copy has followed since it was given leaves
// that program's text on the clipboard (a paste given between the two still
// takes the copy's text), and a copy or cut that finds nothing to copy in
// its turn leaves the clipboard as the paste found it.
class OwnCopies : public QObject {
public:
    // The clipboard when a copy or a paste is given: how often another
    // program has set it, and how many copies of the area have acted.
    struct Mark {
        quint64 taken = 0;
        quint64 copies = 0;
    };
    OwnCopies();

    Mark mark() const { return {m_taken, m_copies}; }
    // A copy given at given, with something to copy: runs write, which sets
    // the clipboard; when another program has set it since given, runs
    // instead in its place, which leaves the clipboard as it is (a cut takes
    // its text out), and keeps text() for the pastes given before that.
    void copy(const Mark &given, const std::function<void()> &write, const std::function<void()> &instead,
              const std::function<QString()> &text);
    // What a paste of the clipboard given at given puts in, in its turn: the
    // text the last copy given before it left, when that copy has acted
    // since and nothing else set the clipboard between the two; nothing when
    // the text the paste took when given stands.
    std::optional<QString> leftFor(const Mark &given) const;
    // No paste waits any more: the last copy's text is no longer kept.
    void forget() { m_left = QString(); }

private:
    quint64 m_taken = 0;
    quint64 m_copies = 0;
    // The clipboard is being set for a copy of the area's own.
    bool m_writing = false;
    bool m_written = false;
    // The last copy's text, and how often the clipboard had been taken when
    // that copy was given.
    QString m_left;
    quint64 m_leftTaken = 0;
};

} // namespace textarea
