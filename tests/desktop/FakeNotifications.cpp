// A desktop notification service for tests: owns org.freedesktop.Notifications on the session
// bus that DBUS_SESSION_BUS_ADDRESS names, prints "ready" once it does, then one line
// "notify<TAB>SUMMARY<TAB>BODY" for each Notify call (answered with a new id). Runs until
// killed.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Notify takes eight inputs and returns one uint32 id. The handler reads only the fourth and fifth
// inputs, which are the summary and the body. GetServerInformation returns four strings.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// Pre-incremented on each Notify, so the first call is answered with 1, the next with 2, and so
// on.
guint32 g_lastId = 0;

// Serves both methods of the one registered interface. The sender, object path and interface name
// are ignored.
void called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (g_str_equal(method, "GetServerInformation")) {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "fake", "marrowfin-tests", "1", "1.2"));
        return;
    }
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    // "&s" borrows the string stored inside `parameters` rather than copying it, so `summary` is
    // valid only while `parameters` lives.
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    std::printf("notify\t%s\t%s\n", summary, body);
    // Flushed per line so a test reading the pipe sees each notification at once, not when the
    // buffer fills.
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++g_lastId));
}

} // namespace

int main() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "fake-notifications: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, &error);
    // Only method calls are served; there are no property getters or setters.
    static const GDBusInterfaceVTable vtable = {called, nullptr, nullptr, {}};
    // interfaces[0] is the only interface the XML declares.
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                      &vtable, nullptr, nullptr, &error);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Ownership is asynchronous. The callbacks run from the main loop, so "ready" appears only
    // after g_main_loop_run starts and the name is acquired.
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        [](GDBusConnection*, const gchar*, gpointer) {
            std::fprintf(stderr, "fake-notifications: the name is taken\n");
            // _Exit ends the process at once, without running exit handlers or flushing stdio.
            std::_Exit(1);
        },
        nullptr, nullptr);
    // Runs until the process is killed or loses the name, so the return below is not reached in
    // normal use.
    g_main_loop_run(loop);
    return 0;
}
