/*
 * Sends each notification as a synchronous Notify call over a session bus connection. The
 * connection is opened on first use, kept between calls and reopened once it is found closed.
 * Failure is reported on stderr only the first time.
 */
#include "DesktopNotifier.h"

#include <Foundation/LineEscape.h>

#include <gio/gio.h>

#include <cstdio>

namespace {

constexpr int kCallTimeoutMs = 2000;

} // namespace

DesktopNotifier::DesktopNotifier(std::string program) : m_program(std::move(program)) {}

DesktopNotifier::~DesktopNotifier() {
    if (m_bus)
        g_object_unref(m_bus);
}

bool DesktopNotifier::notify(const std::string& summary, const std::string& body) {
    GError* error = nullptr;
    // A closed connection is dropped so that the next block opens a fresh one, instead of every
    // later call failing after the bus restarts.
    if (m_bus && g_dbus_connection_is_closed(m_bus)) {
        g_object_unref(m_bus);
        m_bus = nullptr;
    }
    if (!m_bus) {
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // A session bus that goes away is no reason for the host to end.
        if (m_bus)
            g_dbus_connection_set_exit_on_close(m_bus, FALSE);
    }
    GVariant* reply = nullptr;
    if (m_bus) {
        // The arguments follow Notify's signature: app name, replaces id 0 (a new notification),
        // icon, summary, body, no actions, no hints, and an expiry of -1 that leaves the timeout
        // to the server.
        reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "Notify",
            g_variant_new("(susssasa{sv}i)", "Marrowfin", 0u, "marrowfin", summary.c_str(),
                          body.c_str(), nullptr, nullptr, -1),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    }
    if (reply) {
        g_variant_unref(reply);
        return true;
    }
    if (!m_saidUnavailable) {
        m_saidUnavailable = true;
        std::string why = error ? error->message : "no session bus";
        // A ServiceUnknown reply means nothing on the bus owns the notification name, so that case
        // gets its own reason rather than the raw error text.
        if (error && g_dbus_error_is_remote_error(error)) {
            gchar* name = g_dbus_error_get_remote_error(error);
            if (name && g_str_equal(name, "org.freedesktop.DBus.Error.ServiceUnknown"))
                why = "no notification service on the session bus";
            g_free(name);
        }
        std::fprintf(stderr, "%s: no desktop notifications: %s\n", m_program.c_str(),
                     LineEscaped(why).c_str());
    }
    if (error)
        g_error_free(error);
    return false;
}
