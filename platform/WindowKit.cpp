#include "WindowKit.h"

#include "app/Desktop.h"
#include "platform/WindowKit_p.h"

#include <QCloseEvent>
#include <QLabel>

namespace platform {

namespace {

std::function<void(const ProgramWindow &, const QString &)> &handlerTrace()
{
    static std::function<void(const ProgramWindow &, const QString &)> trace;
    return trace;
}

} // namespace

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
    desktop::guarded(entryName("CancelClosing").constData(), [&] { refuse = Event_CancelClosing(false); });
    if (refuse) {
        event->ignore();
        return;
    }
    event->accept();
    m_closed = true;
    desktop::guarded(entryName("Closing").constData(), [this] { Event_Closing(); });
}

void ProgramWindow::moveEvent(QMoveEvent *event)
{
    Window::moveEvent(event);
    if (isOpened() && !m_closed)
        desktop::guarded(entryName("Moved").constData(), [this] { Event_Moved(); });
}

void ProgramWindow::resizeEvent(QResizeEvent *event)
{
    Window::resizeEvent(event);
    if (isOpened() && !m_closed)
        desktop::guarded(entryName("Resizing").constData(), [this] { Event_Resizing(); });
}

void ProgramWindow::runHandler(const QString &handler, const QByteArray &entry, const std::function<void()> &call) const
{
    if (handlerTrace())
        handlerTrace()(*this, handler);
    desktop::guarded(entry.constData(), call);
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
    Control *parent = *row.parent ? &window.find<Control>(window.memberName(row.parent)) : nullptr;
    Member *member = row.make(window, parent ? parent->widget() : window.content(), row);
    window.registerMember(name, member);
    auto *control = dynamic_cast<Control *>(member);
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
