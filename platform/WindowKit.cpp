/*
 * Runs every window event and control handler of a ProgramWindow through guarded, which catches
 * any exception and hands it to the report set with setFailureReport, else to standard error and
 * an EX_SOFTWARE exit. closeEvent lets a window close once and runs Closing only after the close
 * is accepted; move and resize events reach the class only while it is opened and not yet closed.
 * buildControl turns one ControlRow into a registered member, and the test access reads the
 * attached-handler record and sets a trace called before each handler.
 */
#include "WindowKit.h"

#include "platform/WindowKit_p.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>

#include <cstdio>
#include <sysexits.h>

namespace platform {

namespace {

std::function<void(const ProgramWindow &, const QString &)> &handlerTrace()
{
    static std::function<void(const ProgramWindow &, const QString &)> trace;
    return trace;
}

// Null until the shell calls setFailureReport; guarded falls back to reportToStandardError while
// it is.
ProgramWindow::FailureReport g_failureReport = nullptr;

// Until the shell sets its report: standard error and a failing exit.
void reportToStandardError(std::exception_ptr failure, const char *entry) noexcept
{
    try {
        // Rethrowing is how the message of the exception inside an exception_ptr is reached.
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "spinacz: unhandled failure at %s: %s\n", entry, e.what());
    } catch (...) {
        std::fprintf(stderr, "spinacz: unhandled failure at %s\n", entry);
    }
    std::fflush(stderr);
    // Ends the event loop rather than aborting: exec returns 70.
    QCoreApplication::exit(EX_SOFTWARE);
}

// Runs fn at an entry from the event loop; a failure it raises never leaves.
void guarded(const char *entry, const std::function<void()> &fn) noexcept
{
    try {
        fn();
    } catch (...) {
        (g_failureReport ? g_failureReport : reportToStandardError)(std::current_exception(), entry);
    }
}

} // namespace

void ProgramWindow::setFailureReport(FailureReport report)
{
    g_failureReport = report;
}

ProgramWindow::ProgramWindow(const HandledEvents &events) : m_events(events) {}

bool ProgramWindow::Event_CancelClosing(bool)
{
    return false;
}

QByteArray ProgramWindow::entryName(const char *event) const
{
    return QByteArray(m_events.className) + '.' + event;
}

void ProgramWindow::closeEvent(QCloseEvent *event)
{
    // A window closes once: a later close request (a second Close, the quit
    // after a close) must not write its old place over a newer window's.
    if (m_closed) {
        event->accept();
        return;
    }
    bool refuse = false;
    // refuse is written inside the guarded call, so if CancelClosing throws it stays false and the
    // close goes ahead.
    guarded(entryName("CancelClosing").constData(), [&] { refuse = Event_CancelClosing(false); });
    if (refuse) {
        event->ignore();
        return;
    }
    event->accept();
    // Set before Closing runs, so moves or resizes that Closing itself causes no longer reach the
    // class.
    m_closed = true;
    guarded(entryName("Closing").constData(), [this] { Event_Closing(); });
}

void ProgramWindow::moveEvent(QMoveEvent *event)
{
    Window::moveEvent(event);
    if (isOpened() && !m_closed)
        guarded(entryName("Moved").constData(), [this] { Event_Moved(); });
}

void ProgramWindow::resizeEvent(QResizeEvent *event)
{
    Window::resizeEvent(event);
    if (isOpened() && !m_closed)
        guarded(entryName("Resizing").constData(), [this] { Event_Resizing(); });
}

void ProgramWindow::runHandler(const QString &handler, const QByteArray &entry, const std::function<void()> &call) const
{
    // The trace sees the handler's name before the call, even when the call then fails.
    if (handlerTrace())
        handlerTrace()(*this, handler);
    guarded(entry.constData(), call);
}

void prepareLabel(Label &label, const ControlRow &row)
{
    if (row.textColour)
        label.setTextColor(QColor::fromRgb(*row.textColour));
    label.setText(QString::fromUtf16(row.text));
    label.label()->setWordWrap(row.multiline);
    label.label()->setAlignment(row.align | (row.multiline ? Qt::AlignTop : Qt::AlignVCenter));
}

Member &buildControl(ProgramWindow &window, const ControlRow &row)
{
    const QString name = window.memberName(row.name);
    // An empty parent name (the row's default "") means the content area; otherwise the parent is
    // looked up among registered members, so a parent's row must be built before its children's.
    Control *parent = *row.parent ? &window.find<Control>(window.memberName(row.parent)) : nullptr;
    Member *member = row.make(window, parent ? parent->widget() : window.content(), row);
    window.registerMember(name, member);
    auto *control = dynamic_cast<Control *>(member);
    // A member that is no Control, such as a toolbar, is only registered; the design, tooltip,
    // focus and font steps below apply to controls alone.
    if (!control)
        return *member;
    control->setParentControl(parent);
    control->applyDesign(name, row.place, row.locks, row.tab, row.enabled, row.visible);
    control->setTransparent(row.transparent);
    control->setTooltip(QString::fromUtf16(row.tip));
    if (!row.takesFocus)
        control->widget()->setFocusPolicy(Qt::NoFocus);
    if (!row.keepsFont)
        control->setFont(uiFont(row.font, row.fontSize, row.bold));
    return *control;
}

QStringList WindowKitTestAccess::attachedHandlers(const ProgramWindow &window)
{
    return window.m_attached;
}

void WindowKitTestAccess::setHandlerTrace(std::function<void(const ProgramWindow &, const QString &)> trace)
{
    handlerTrace() = std::move(trace);
}

} // namespace platform
