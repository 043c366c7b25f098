#pragma once

// Desktop notifications through the session bus's org.freedesktop.Notifications service.
#include <string>

typedef struct _GDBusConnection GDBusConnection;

class DesktopNotifier {
public:
    // `program` prefixes what is said on stderr ("marrowfin bar").
    explicit DesktopNotifier(std::string program);
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Shows one notification; answers whether the service took it. Waits for the service's
    // answer (two seconds at most). Without a session bus, or with no service on it, says so
    // once on stderr (the first time only) and answers false.
    bool notify(const std::string& summary, const std::string& body);

private:
    std::string m_program;
    GDBusConnection* m_bus = nullptr;
    bool m_saidUnavailable = false;
};
