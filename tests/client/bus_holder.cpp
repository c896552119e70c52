// A process that holds the program's bus name for the client's tests, and
// ends the moment it is asked to convert a text, without answering, as a
// program that ends just as it is called.
//
//   bus_holder
//
// takes the name, then serves the session bus until it is called (or for
// two minutes).
#include "service/BusNames.h"

#include <gio/gio.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char kInterface[] = R"(<node><interface name="pl.riraza.Spinacz.Services">
  <method name="ConvertText"><arg type="s" direction="in"/><arg type="s" direction="out"/></method>
</interface></node>)";

void onCall(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *,
            GDBusMethodInvocation *, gpointer)
{
    // Gone before any answer: the bus answers for it.
    _exit(0);
}

} // namespace

int main()
{
    GError *error = nullptr;
    GDBusConnection *connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        std::fprintf(stderr, "bus_holder: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{onCall, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection, busnames::kObjectPath, node->interfaces[0], &vtable, nullptr, nullptr,
                                      nullptr);
    GVariant *reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", busnames::kBusName, 0x4u /* DO_NOT_QUEUE */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 answer = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
    }
    if (answer != 1 /* PRIMARY_OWNER */) {
        std::fprintf(stderr, "bus_holder: the name is taken\n");
        return 1;
    }
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    g_timeout_add_seconds(
        120, [](gpointer) -> gboolean { std::exit(0); }, nullptr);
    g_main_loop_run(loop);
    return 0;
}
