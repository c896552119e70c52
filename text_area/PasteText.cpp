#include "text_area/PasteText.h"

#include "text_area/TextAreaDrag.h"
#include "text_area/TextWhenAsked.h"
#include "platform/DisplayServer.h"
#include "platform/ThreadHandOver.h"
#include "platform/X11SelectionReader.h"
#include "service/BusNames.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>
#include <utility>
#include <vector>

namespace textarea {

// What the worker and the UI thread share of a read: how to break it off.
struct PasteText::Read {
    x11::ReadCancel cancel;
};

namespace {

PasteLimits g_limits;

// The reads under way, broken off as the program ends: their threads, which
// the end waits for, are then free at once. Held by their threads alone, a
// read whose paste has gone runs on to its end (an owner left half-way
// through a hand-over may never give it up), its text dropped. UI thread
// only.
std::vector<std::weak_ptr<PasteText::Read>> &readsUnderWay()
{
    static std::vector<std::weak_ptr<PasteText::Read>> reads;
    return reads;
}

void breakOffAtEnd(const std::shared_ptr<PasteText::Read> &read)
{
    auto &reads = readsUnderWay();
    std::erase_if(reads, [](const std::weak_ptr<PasteText::Read> &r) { return r.expired(); });
    static bool watched = false;
    if (!watched && QCoreApplication::instance()) {
        watched = true;
        const auto breakOff = [] {
            for (const std::weak_ptr<PasteText::Read> &r : readsUnderWay())
                if (const std::shared_ptr<PasteText::Read> under = r.lock())
                    under->cancel.cancel();
        };
        // As the event loop ends, and as the application goes when it ran
        // none (it waits for the threads of the reads then).
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, breakOff);
        qAddPostRoutine(breakOff);
    }
    reads.push_back(read);
}

// The text as the toolkit makes it of an owner's bytes: UTF-8 (Latin-1
// when only STRING was offered), without the one NUL some owners end it
// with.
QString decoded(QByteArray bytes, bool latin1)
{
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

} // namespace

void setPasteLimits(PasteLimits limits)
{
    g_limits = limits;
}

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool readByToolkit(QClipboard::Mode mode)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const bool own = mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    return own || !onX11();
}

// A requestor opened ahead, on a worker, for the next paste: its request
// then leaves as the paste is given, with no wait on the display. UI
// thread only.
struct Spare {
    std::shared_ptr<x11::SelectionRequest> ready;
    bool opening = false;
};

Spare &spare()
{
    static Spare spare;
    return spare;
}

// Opens a spare requestor on the display on a worker, unless one is ready
// or on its way.
void openSpare(const QByteArray &display)
{
    Spare &s = spare();
    if (s.opening || (s.ready && s.ready->display() == display))
        return;
    s.opening = true;
    platform::runAside([display] {
        std::shared_ptr<x11::SelectionRequest> opened = x11::SelectionRequest::open(display);
        platform::runOn(QCoreApplication::instance(), [opened = std::move(opened)] {
            Spare &s = spare();
            s.ready = opened;
            s.opening = false;
        });
    });
}

// A requestor on the display for a paste given now: the spare when it is
// ready, else one opened here (the setup of a connection to the display, a
// round trip, on the UI thread: two pastes within a few milliseconds), and
// the next spare on its way. Nothing when there is no display to talk to.
std::shared_ptr<x11::SelectionRequest> requestorFor(const QByteArray &display)
{
    std::shared_ptr<x11::SelectionRequest> taken = std::exchange(spare().ready, nullptr);
    if (!taken || taken->display() != display)
        taken = x11::SelectionRequest::open(display);
    openSpare(display);
    return taken;
}

} // namespace

void PasteText::prepare()
{
    if (onX11())
        openSpare(platform::toolkitX11Display());
}

bool isAnotherProgramsText(const QMimeData *source)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection})
        if (!readByToolkit(mode) && source && source == clipboard->mimeData(mode))
            return true;
    return false;
}

std::shared_ptr<PasteText> PasteText::take(QClipboard::Mode mode)
{
    if (!readByToolkit(mode))
        return readFrom(platform::toolkitX11Display(), mode);
    const QMimeData *source = QGuiApplication::clipboard()->mimeData(mode);
    if (const auto *asked = dynamic_cast<const TextWhenAsked *>(source))
        return of(asked->madeText());
    auto paste = std::make_shared<PasteText>();
    paste->finish(textarea::droppedText(source));
    return paste;
}

std::shared_ptr<PasteText> PasteText::of(const TextMadeOnce &made)
{
    auto paste = std::make_shared<PasteText>();
    if (made.isMade()) {
        // A text that could not be made is no text handed over.
        std::optional<QString> text;
        try {
            text = made.text();
        } catch (...) {
        }
        paste->finish(std::move(text));
        return paste;
    }
    // Nothing waits for the text: the paste is finished by the thread that
    // makes it, whoever asked for it first.
    const std::weak_ptr<PasteText> whose = paste;
    made.whenMade([whose](std::optional<QString> text) {
        platform::runOn(QCoreApplication::instance(), [whose, text = std::move(text)]() mutable {
            if (const std::shared_ptr<PasteText> paste = whose.lock())
                paste->finish(std::move(text));
        });
    });
    made.makeAway();
    return paste;
}

std::shared_ptr<PasteText> PasteText::readFrom(const QByteArray &display, QClipboard::Mode mode)
{
    // The owner has the deadline to begin; a text that keeps coming is read
    // to its end within the reader's bounds.
    x11::ReadDeadlines deadlines;
    deadlines.baseMs = g_limits.deadlineMs;
    const long long maxBytes = g_limits.maxBytes > 0 ? g_limits.maxBytes : busnames::kMaxStringBytes;
    auto paste = std::make_shared<PasteText>();
    auto read = std::make_shared<Read>();
    breakOffAtEnd(read);
    std::shared_ptr<x11::SelectionRequest> request = requestorFor(display);
    if (!request) {
        // No display to talk to: no text handed over.
        paste->finish(std::nullopt);
        return paste;
    }
    // The request leaves now: what the owner of the selection holds as the
    // server takes it is what the paste brings, whatever is copied after.
    request->ask(mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD", deadlines, maxBytes);
    const std::weak_ptr<PasteText> whose = paste;
    platform::runAside([read, whose, request = std::move(request)] {
        const x11::SelectionContent content = request->answer(&read->cancel);
        std::optional<QString> text;
        if (content.end == x11::ReadEnd::Read)
            text = decoded(content.bytes, content.latin1);
        platform::runOn(QCoreApplication::instance(), [whose, text = std::move(text)]() mutable {
            if (const std::shared_ptr<PasteText> paste = whose.lock())
                paste->finish(std::move(text));
        });
    });
    return paste;
}

void PasteText::finish(std::optional<QString> text)
{
    m_ready = true;
    m_text = std::move(text);
    if (m_done) {
        const std::function<void()> done = std::exchange(m_done, {});
        if (m_context)
            done();
    }
}

void PasteText::whenReady(QObject *context, std::function<void()> done)
{
    if (m_ready) {
        done();
        return;
    }
    m_context = context;
    m_done = std::move(done);
}

} // namespace textarea
