#pragma once
// The window kit: the one way a window of the program is wired, opened, kept
// as a single instance and closed. A window class derives from
// ProgramWindow, gives it its table of handled events, overrides only the
// window events that table names, and attaches its control handlers from one
// table of (control, event, handler) rows with attachHandlers.
#include "platform/Controls.h"
#include "platform/EventQuery.h"
#include "platform/LaunchFeedback.h"

#include <QByteArray>
#include <QPushButton>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace platform {

template <typename W>
struct HandlerRow;
template <typename W, std::size_t N>
void attachHandlers(W &window, const HandlerRow<W> (&table)[N]);
namespace detail {
template <typename T>
struct EventOf;
}

class ProgramWindow : public Window {
public:
    explicit ProgramWindow(const HandledEvents &events);

    // Whether the class handles the window event of that name itself.
    bool IsEventImplemented(const QString &name) const { return m_events.contains(name); }

    // A window closes once and counts as gone from that moment on.
    bool isClosed() const { return m_closed; }

    // The name a row of the window's tables gives stands for the name the
    // control is registered under; a window whose names vary overrides it.
    virtual QString memberName(const char *rowName) const { return QString::fromUtf8(rowName); }

    // The single shared instance of a window class: the open window, or a new
    // one built and opened (and shown, when asked) when none is open. A
    // window that fails to build or open is never kept; the window deletes
    // itself once closed.
    template <typename W>
    static W *sharedInstance(QPointer<W> &slot, bool showNew = false)
    {
        if (!openInstance(slot)) {
            auto window = std::make_unique<W>();
            window->setAttribute(Qt::WA_DeleteOnClose);
            // Known while it opens, so that its own opening finds it; a
            // failure deletes it and the pointer forgets it.
            slot = window.get();
            window->open();
            if (showNew)
                showNewWindow(window.get());
            window.release();
        }
        return slot.data();
    }
    // The open instance, or nullptr; builds nothing.
    template <typename W>
    static W *openInstance(const QPointer<W> &slot)
    {
        return slot && !slot->isClosed() ? slot.data() : nullptr;
    }

    // Where a failure of a window event or a handler goes: the failure, and
    // the entry it left ("winMain.Closing"). The application shell sets its
    // unhandled-failure report at start-up; until then a failure is written
    // to standard error and ends the event loop with EX_SOFTWARE (70).
    using FailureReport = void (*)(std::exception_ptr failure, const char *entry) noexcept;
    static void setFailureReport(FailureReport report);

protected:
    // The window events of closing, moving and resizing. CancelClosing
    // answers true to keep the window open; Closing runs once the close goes
    // on. Moved and Resizing run only while the window is open.
    virtual bool Event_CancelClosing(bool appQuitting);
    virtual void Event_Closing() {}
    virtual void Event_Moved() {}
    virtual void Event_Resizing() {}

    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // "winMain.Closing": where a failure of the class's window event came from.
    QByteArray entryName(const char *event) const;

private:
    template <typename W, std::size_t N>
    friend void attachHandlers(W &window, const HandlerRow<W> (&table)[N]);
    template <typename T>
    friend struct detail::EventOf;
    friend struct WindowKitTestAccess;

    // Runs one handler call guarded: a failure goes to the failure report
    // and never unwinds through the toolkit.
    void runHandler(const QString &handler, const QByteArray &entry, const std::function<void()> &call) const;

    const HandledEvents &m_events;
    bool m_closed = false;
    QStringList m_attached; // "control_Event", in the order of attachment
};

// ---- Controls as data ---------------------------------------------------------

// One control of a window's control table, by named fields; what a row
// leaves out takes the default below. Positions are in the content area's
// coordinates, also for a control inside another.
struct ControlRow {
    const char *name;
    // Makes the control of its kind in the parent widget (makeControl<Kind>),
    // or another member of the window (a toolbar, a timer).
    Member *(*make)(ProgramWindow &window, QWidget *parent, const ControlRow &row);
    const char *parent = ""; // the parent control's name; "": the content area
    QRect place = {};        // empty for a member that is no control, or one placed from a design
    unsigned locks = LockLeft | LockTop;
    int tab = 0; // place in the focus order among its parent's controls
    bool enabled = true;
    bool visible = true;
    bool transparent = false;
    const char16_t *text = u""; // caption, or a label's text, shown as written
    const char16_t *tip = u"";  // help tag
    bool takesFocus = true;     // takes the keyboard focus
    int buttonStyle = 0;        // push buttons
    bool isDefault = false;     // push buttons: drawn as the one Return presses
    FontRole font = FontRole::System;
    int fontSize = 0; // pixels; 0: the role's own size
    bool bold = false;
    bool keepsFont = false;                        // the control keeps its kind's own font
    Qt::Alignment align = Qt::AlignLeft;           // labels
    bool multiline = false;                        // labels: the text wraps
    std::optional<QRgb> textColour = std::nullopt; // labels; none: the palette's text colour
};

// A label's text, colour, wrapping and alignment from its row. A label
// without a colour of its own takes the palette's, light or dark.
void prepareLabel(Label &label, const ControlRow &row);

// The control of kind K with what its row says of that kind: a caption, a
// check box's empty tick, a label's text.
template <typename K>
Member *makeControl(ProgramWindow &, QWidget *parent, const ControlRow &row)
{
    auto *control = new K(parent);
    const QString text = QString::fromUtf16(row.text);
    if constexpr (std::is_base_of_v<Label, K>) {
        prepareLabel(*control, row);
    } else if constexpr (std::is_base_of_v<CheckBox, K>) {
        control->setCaption(text);
        control->setValue(false);
    } else if constexpr (std::is_base_of_v<PushButton, K>) {
        control->setCaption(text);
        control->setButtonStyle(row.buttonStyle);
        control->button()->setDefault(row.isDefault);
    } else if constexpr (requires { control->setCaption(text); }) {
        control->setCaption(text);
    }
    return control;
}

// The window's toolbar of kind T: shown, enabled and named by its row.
template <typename T>
Member *makeToolbar(ProgramWindow &window, QWidget *, const ControlRow &row)
{
    auto *toolbar = new T;
    window.setToolbar(toolbar);
    toolbar->setName(QString::fromUtf8(row.name));
    toolbar->setVisible(true);
    toolbar->setEnabled(true);
    return toolbar;
}

// Makes the row's control in its parent, registers it under its name and
// applies the rest of the row; a member that is no control is only
// registered.
Member &buildControl(ProgramWindow &window, const ControlRow &row);

// ---- Handlers as data ---------------------------------------------------------

// One handler of a window: the control by its row name, the event by its
// name, and how to attach it (handle<&Kind::Event, &Window::handler>).
// A row with a condition is attached only when the window meets it.
template <typename W>
struct HandlerRow {
    const char *control;
    const char *event;
    void (*attach)(W &window, const HandlerRow &row);
    bool (*when)(const W &window) = nullptr;
};

namespace detail {

// A handler takes the control as a reference or a pointer of its own kind,
// and every further argument of the event as it is or by its address.
template <typename P, typename X>
P asParameter(X &x)
{
    if constexpr (std::is_pointer_v<P>)
        return static_cast<P>(&x);
    else
        return static_cast<P>(x);
}

template <typename W, typename R, typename P0, typename... P, typename S, typename... A>
R callHandler(W &window, R (W::*handler)(P0, P...), S &sender, A &...args)
{
    static_assert(sizeof...(P) == sizeof...(A), "the handler takes the event's arguments");
    return (window.*handler)(asParameter<P0>(sender), asParameter<P>(args)...);
}

template <typename T>
struct HandlerOf;
template <typename W, typename R, typename P0, typename... P>
struct HandlerOf<R (W::*)(P0, P...)> {
    using Window = W;
    using Control = std::remove_cvref_t<std::remove_pointer_t<P0>>;
};

template <typename T>
struct EventOf;
template <typename Owner, typename R, typename S, typename... A>
struct EventOf<Event<R(S &, A...)> Owner::*> {
    template <auto event, auto handler, typename W>
    static void attach(W &window, typename HandlerOf<decltype(handler)>::Control &control, QString name)
    {
        const QByteArray entry = window.entryName(name.toUtf8().constData());
        (control.*event).attach([&window, name, entry](S &sender, A... args) -> R {
            if constexpr (std::is_void_v<R>) {
                window.runHandler(name, entry, [&] { callHandler(window, handler, sender, args...); });
            } else {
                R answer{};
                window.runHandler(name, entry, [&] { answer = callHandler(window, handler, sender, args...); });
                return answer;
            }
        });
    }
};

} // namespace detail

// The row of one handler: the control's event and the window's method.
template <auto event, auto handler>
constexpr HandlerRow<typename detail::HandlerOf<decltype(handler)>::Window>
handle(const char *control, const char *eventName,
       bool (*when)(const typename detail::HandlerOf<decltype(handler)>::Window &) = nullptr)
{
    using W = typename detail::HandlerOf<decltype(handler)>::Window;
    using K = typename detail::HandlerOf<decltype(handler)>::Control;
    return {control, eventName,
            [](W &window, const HandlerRow<W> &row) {
                const QString name = static_cast<const ProgramWindow &>(window).memberName(row.control);
                K &control = window.template find<K>(name);
                detail::EventOf<decltype(event)>::template attach<event, handler>(
                    window, control, name + QLatin1Char('_') + QString::fromUtf8(row.event));
            },
            when};
}

// Attaches every handler of the table, in its order, to the window's
// controls; each joins the window's record of attached handlers.
template <typename W, std::size_t N>
void attachHandlers(W &window, const HandlerRow<W> (&table)[N])
{
    for (const HandlerRow<W> &row : table) {
        if (row.when && !row.when(window))
            continue;
        row.attach(window, row);
        window.m_attached << static_cast<const ProgramWindow &>(window).memberName(row.control) + QLatin1Char('_') +
                                 QString::fromUtf8(row.event);
    }
}

} // namespace platform
