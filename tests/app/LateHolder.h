/*
 * The constructor connects to the given bus address and registers an object with the single
 * Activate method on a serving thread. It then requests the program's bus name without queueing.
 * onCall runs on that thread and keeps each invocation in m_held under m_lock. answerAll,
 * giveUpTheNameAndRefuseAll and leave each end the held calls in their own way and empty the list.
 * The destructor answers what is still held before leaving, and leave can run twice because it
 * nulls the connection.
 */
#pragma once
// A stand-in for a first instance that is busy: it holds the program's bus
// name on a connection of its own and keeps every Activate call it gets,
// unanswered, until told to answer or to leave the bus.
#include "service/BusNames.h"
#include "service/SessionBus.h"

#include "service/Gio.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class LateHolder {
public:
    explicit LateHolder(const QString &address)
    {
        QString why;
        m_connection = sessionbus::connect(address, &why);
        // A failed connection leaves no serving thread and m_holds false.
        if (!m_connection)
            return;
        // GDBus dispatches an object's calls in the main context that is current where the object
        // is registered. Registering inside the serving thread therefore makes onCall run there,
        // which is why m_held needs the lock.
        m_thread = std::make_unique<sessionbus::ServingThread>([this] {
            GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
            // this comes back to onCall as self; interfaces[0] is the one interface in
            // kIntrospection.
            g_dbus_connection_register_object(m_connection, busnames::kObjectPath, node->interfaces[0], &kVTable, this,
                                              nullptr, nullptr);
            g_dbus_node_info_unref(node);
        });
        // 0x4 is the D-Bus do-not-queue flag: if another connection owns the name, the request
        // fails instead of waiting in line.
        GVariant *owned = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", busnames::kBusName, 0x4u),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                      nullptr);
        if (owned) {
            guint32 answer = 0;
            g_variant_get(owned, "(u)", &answer);
            g_variant_unref(owned);
            // Reply 1 means primary owner. Any other reply, or a failed call, leaves m_holds
            // false.
            m_holds = answer == 1;
        }
    }
    ~LateHolder()
    {
        // Held calls are answered first, so their senders get a reply rather than a disconnect.
        answerAll();
        leave();
    }
    LateHolder(const LateHolder &) = delete;
    LateHolder &operator=(const LateHolder &) = delete;

    bool holdsTheName() const { return m_holds; }
    // Activate calls that wait for their answer.
    int waiting() const
    {
        const std::lock_guard lock(m_lock);
        return int(m_held.size());
    }
    void answerAll()
    {
        const std::lock_guard lock(m_lock);
        for (GDBusMethodInvocation *call : m_held)
            g_dbus_method_invocation_return_value(call, nullptr);
        m_held.clear();
    }
    // Gives the name up, then refuses every call it holds, as an instance
    // whose end has begun does.
    void giveUpTheNameAndRefuseAll()
    {
        // The name is released first, so by the time senders see the error it is already free for
        // another owner.
        GVariant *released = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "ReleaseName",
                                                         g_variant_new("(s)", busnames::kBusName),
                                                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                         nullptr);
        if (released)
            g_variant_unref(released);
        const std::lock_guard lock(m_lock);
        for (GDBusMethodInvocation *call : m_held)
            g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.Failed", "ending");
        m_held.clear();
    }
    // Closes its connection, the calls it holds unanswered: the bus tells
    // their senders it left.
    void leave()
    {
        if (m_thread)
            m_thread->stop();
        {
            const std::lock_guard lock(m_lock);
            for (GDBusMethodInvocation *call : m_held)
                g_object_unref(call);
            m_held.clear();
        }
        if (m_connection) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
            // Null afterwards, so a second leave, such as the one from the destructor, skips the
            // close.
            m_connection = nullptr;
        }
    }

private:
    static constexpr char kIntrospection[] = R"(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate"><arg type="a{sv}" name="platform_data" direction="in"/></method>
  </interface>
</node>)";
    static void onCall(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *,
                       GDBusMethodInvocation *invocation, gpointer self)
    {
        auto *holder = static_cast<LateHolder *>(self);
        const std::lock_guard lock(holder->m_lock);
        holder->m_held.push_back(invocation);
    }
    // Only method_call is set; the object has no properties.
    static constexpr GDBusInterfaceVTable kVTable = {onCall, nullptr, nullptr, {}};

    GDBusConnection *m_connection = nullptr;
    std::unique_ptr<sessionbus::ServingThread> m_thread;
    bool m_holds = false;
    // mutable so that the const waiting() can lock it.
    mutable std::mutex m_lock;
    // Each entry holds an invocation reference until it is returned, refused or unrefed.
    std::vector<GDBusMethodInvocation *> m_held;
};
