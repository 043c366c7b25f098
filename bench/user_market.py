#!/usr/bin/env python3
"""A host's first figures with no market running, against the same host with the market
already running plus the market's own start, all measured in one run.

    bench/user_market.py [BUILD_DIR] [RUNS]

Each host run is `marrowfin widget --once` as a user types it (no options): with the market
answering already ("warm"), and with nothing on the socket, so that the host starts the
service itself and waits for it ("cold"). The service's own start is the time from starting
`marrowfin ticker-service --on-demand` to its socket answering. The market is the simulated
one (set in the service's config file), so no run waits on the network.
Target: cold at most 1.5x (warm + the service's start)."""

import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
marrowfin = os.path.abspath(os.path.join(build, "bin", "marrowfin"))

home = tempfile.mkdtemp(prefix="marrowfin-bench-")
env = dict(os.environ)
for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
             "DISPLAY", "WAYLAND_DISPLAY", "MARROWFIN_DEVICE_ROOT"):
    env.pop(name, None)
env.update(HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"),
           XDG_CONFIG_HOME=os.path.join(home, "config"),
           XDG_STATE_HOME=os.path.join(home, "state"), XDG_DATA_HOME=os.path.join(home, "data"),
           LANG="en_US.UTF-8")
os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "marrowfin"))
with open(os.path.join(env["XDG_CONFIG_HOME"], "marrowfin", "ticker-service.conf"), "w") as conf:
    conf.write('market = "simulated"\nseed = 7\n')
sock = os.path.join(env["XDG_RUNTIME_DIR"], "marrowfin", "market.sock")


def run(*args, check=True):
    return subprocess.run([marrowfin, *args], env=env, check=check, capture_output=True,
                          text=True)


def answers():
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(sock)
        return True
    except OSError:
        return False
    finally:
        s.close()


def services():
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        # The services a host started for this user: they name its socket.
        if b"ticker-service" in cmdline and b"unix:" + sock.encode() + b"\0" in cmdline:
            found.append(int(pid))
    return found


def stop_services():
    for pid in services():
        os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + 5
    while services() and time.monotonic() < deadline:
        time.sleep(0.005)


def widget_once():
    start = time.monotonic()
    out = run("widget", "--once").stdout
    elapsed = time.monotonic() - start
    if not out.startswith("Last price:"):
        sys.exit(f"user_market: the widget showed no figures: {out!r}")
    return elapsed


def service_start():
    start = time.monotonic()
    proc = subprocess.Popen([marrowfin, "ticker-service", "--on-demand"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not answers():
        if proc.poll() is not None:
            sys.exit("user_market: the service stopped at once")
        time.sleep(0.0005)
    return time.monotonic() - start, proc


try:
    run("install")
    run("settings", "set", "currency", "USD")
    cold, warm, starts = [], [], []
    for _ in range(runs):
        # Interleaved, so a busy machine weighs on all three alike.
        stop_services()
        cold.append(widget_once())
        stop_services()
        took, proc = service_start()
        starts.append(took)
        warm.append(widget_once())
        proc.terminate()
        proc.wait()
    ms = lambda values: statistics.median(values) * 1000
    ratio = ms(cold) / (ms(warm) + ms(starts))
    print(f"cold widget --once {ms(cold):.1f} ms; warm {ms(warm):.1f} ms; the service's start "
          f"{ms(starts):.1f} ms (medians of {runs} runs)")
    print(f"cold / (warm + start) = {ratio:.2f}x (target at most 1.5x)")
finally:
    stop_services()
    shutil.rmtree(home, ignore_errors=True)
