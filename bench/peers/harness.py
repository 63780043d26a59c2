#!/usr/bin/env python3
"""Side-by-side figures of the app and peer softphones on one machine.

Started by bench/peers/run inside a loopback-only network namespace. Every program runs
against the same private desktop: an Xvfb screen, a PulseAudio server with a null sink, a
session bus and an unlocked keyring, each program with a fresh home folder per run. The
programs take turns (ours, then each peer, then ours again ...) so that a change in the
machine's load touches all of them alike.

Figures per program and run:
  first frame     start to the first change of the screen's pixels
  screen settled  start to the last change before the screen stayed still for 2 s
  RSS/PSS/USS     memory of the program's process tree 10 s after the start
  idle CPU        CPU of the process tree from 10 s to 40 s after the start, % of one core
and, with five calls at once and both ends in one process:
  CPU per call end  % of one core per call end (ours: the SIP benchmark through kamailio;
                    baresip: five calls from one of its accounts to another, auto-answered)
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
DISPLAY = ":97"
SCREEN = "1280x800x24"


# ---- processes ---------------------------------------------------------------------------

def process_table():
    """pid -> (ppid, comm, utime+stime in ticks)"""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                text = f.read()
        except OSError:
            continue
        # comm may hold spaces and parentheses: split at the last ')'
        comm = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        table[int(name)] = (int(fields[1]), comm, int(fields[11]) + int(fields[12]))
    return table


def tree_of(pid, table=None):
    table = table or process_table()
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        if p in table:
            found.append(p)
            todo.extend(c for c, row in table.items() if row[0] == p)
    return found


def cpu_seconds(pids, table=None):
    table = table or process_table()
    return sum(table[p][2] for p in pids if p in table) / CLOCK_TICKS


def memory_mb(pids):
    rss = pss = uss = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                rows = dict(re.findall(r"^(\w+):\s+(\d+) kB", f.read(), re.M))
        except OSError:
            continue
        rss += int(rows.get("Rss", 0))
        pss += int(rows.get("Pss", 0))
        uss += int(rows.get("Private_Clean", 0)) + int(rows.get("Private_Dirty", 0))
    return rss / 1024, pss / 1024, uss / 1024


def stop_tree(pid):
    pids = tree_of(pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for p in pids:
            try:
                os.kill(p, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") for p in pids):
            time.sleep(0.05)
            for p in pids:
                try:
                    os.waitpid(p, os.WNOHANG)
                except ChildProcessError:
                    pass


# ---- the private desktop -----------------------------------------------------------------

class Desktop:
    def __init__(self, work):
        self.work = work
        self.procs = []
        self.env = dict(os.environ)
        for key in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM",
                    "PULSE_SERVER", "XAUTHORITY"):
            self.env.pop(key, None)
        self.env["DISPLAY"] = DISPLAY
        self.env["LANG"] = "C.UTF-8"

    def start(self):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        socket = f"/tmp/.X11-unix/X{DISPLAY[1:]}"
        if os.path.exists(socket):
            os.unlink(socket)
        self.procs.append(subprocess.Popen(["Xvfb", DISPLAY, "-screen", "0", SCREEN, "-nolisten", "tcp", "-br"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(lambda: os.path.exists(socket), 10, "Xvfb did not start")
        pulse_dir = os.path.join(self.work, "pulse")
        os.makedirs(pulse_dir, mode=0o700)
        pulse_socket = os.path.join(pulse_dir, "native")
        env = dict(self.env, HOME=pulse_dir, XDG_RUNTIME_DIR=pulse_dir)
        self.procs.append(subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false", "--disallow-exit",
             f"--load=module-native-protocol-unix socket={pulse_socket} auth-anonymous=1",
             "--load=module-null-sink sink_name=null", "--load=module-null-source source_name=nullsrc"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(lambda: os.path.exists(pulse_socket), 10, "PulseAudio did not start")
        self.env["PULSE_SERVER"] = f"unix:{pulse_socket}"

    def start_local_service(self, root):
        """The service our app talks to, started once so that no run pays for its start."""
        key, cert = os.path.join(self.work, "key.pem"), os.path.join(self.work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-addext", "basicConstraints=critical,CA:TRUE"], check=True, capture_output=True)
        out = open(os.path.join(self.work, "service.out"), "w")
        self.procs.append(subprocess.Popen(
            [os.path.join(build_dir(root), "tools/local_service/local_service"), "--port", "47443", "--cert", cert,
             "--key", key], stdout=out, stderr=subprocess.STDOUT))
        wait_until(lambda: "listening " in open(os.path.join(self.work, "service.out")).read(), 10,
                   "the local service did not start")
        self.env["QV_EXTRA_CA_CERTS"] = cert

    def session(self, home):
        """Environment of one program run: its own home, runtime folder, bus and keyring."""
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, mode=0o700)
        env = dict(self.env, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   env=dict(env, DISPLAY=""), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        keyring.stdin.write(b"harness")
        keyring.stdin.close()
        time.sleep(0.5)
        return env, [bus, keyring]

    def screen_hash(self):
        shot = subprocess.run(["xwd", "-root", "-silent", "-display", DISPLAY], capture_output=True)
        return hashlib.sha1(shot.stdout).hexdigest()

    def stop(self):
        for p in reversed(self.procs):
            stop_tree(p.pid)


def wait_until(condition, seconds, message):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(message)
        time.sleep(0.05)


# ---- the programs ------------------------------------------------------------------------

def build_dir(root):
    return os.environ.get("QV_BUILD_DIR", os.path.join(root, "build"))


def our_command(root):
    return [os.path.join(build_dir(root), "src/quorvanta-telvano")]


def baresip_config(home, accounts):
    folder = os.path.join(home, ".baresip")
    os.makedirs(folder, exist_ok=True)
    # the codec and encryption modules go before "account", which checks accounts against them
    modules = ["opus", "dtls_srtp", "alsa", "aufile", "menu", "account"]
    tone = os.path.join(folder, "tone.wav")
    write_tone(tone)
    with open(os.path.join(folder, "config"), "w") as f:
        f.write("\n".join([
            "poll_method epoll",
            "sip_listen 127.0.0.1:5090",
            "call_max_calls 16",
            f"audio_source aufile,{tone}",
            "audio_player alsa,pulse",
            "audio_alert alsa,pulse",
            "audio_srate 48000",
            "audio_channels 1",
            "opus_stereo no",
            "opus_sprop_stereo no",
            "module_path /usr/lib/baresip/modules",
        ] + [f"module {m}.so" for m in modules] + [""]))
    with open(os.path.join(folder, "accounts"), "w") as f:
        f.write("".join(a + "\n" for a in accounts))
    return folder


def write_tone(path, seconds=120, rate=48000):
    """A mono 440 Hz tone: baresip's sine source only makes stereo."""
    import math
    import struct
    import wave
    period = [int(9000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(rate // 40)]
    chunk = struct.pack(f"<{len(period)}h", *period)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(chunk * (seconds * 40))


PROGRAMS = {
    "ours": {"window": True},
    "linphone": {"window": True, "command": ["linphone"]},
    "jami": {"window": True, "command": ["jami"]},
    "baresip": {"window": False},
}


def command_of(name, root, home):
    if name == "ours":
        return our_command(root)
    if name == "baresip":
        return ["baresip", "-n", "127.0.0.1", "-f", baresip_config(home, ["<sip:idle@127.0.0.1:5090>;regint=0"])]
    return PROGRAMS[name]["command"]


def run_program(desktop, name, root, work):
    home = tempfile.mkdtemp(prefix=f"{name}-", dir=work)
    env, session = desktop.session(home)
    figures = {}
    blank = desktop.screen_hash()
    started = time.monotonic()
    launched = subprocess.Popen(command_of(name, root, home), env=env, cwd=home, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        pid = launched.pid
        if PROGRAMS[name]["window"]:
            last, changed, first = blank, None, None
            while time.monotonic() - started < 25:
                now_hash = desktop.screen_hash()
                now = time.monotonic() - started
                if now_hash != last:
                    last, changed = now_hash, now
                    if first is None:
                        first = now
                elif changed is not None and now - changed >= 2.0:
                    break
                time.sleep(0.02)
            figures["first frame (ms)"] = 1000 * first if first is not None else None
            figures["screen settled (ms)"] = 1000 * changed if changed is not None else None
        time.sleep(max(0.0, started + 10 - time.monotonic()))
        pids = tree_of(pid)
        figures["RSS (MB)"], figures["PSS (MB)"], figures["USS (MB)"] = memory_mb(pids)
        before = cpu_seconds(pids)
        time.sleep(30)
        pids = tree_of(pid)
        figures["idle CPU (%)"] = 100 * (cpu_seconds(pids) - before) / 30
    finally:
        stop_tree(launched.pid)
        for p in session:
            stop_tree(p.pid)
        shutil.rmtree(home, ignore_errors=True)
    return figures


# ---- CPU per call end with five calls ----------------------------------------------------

def ours_call_cpu(root):
    out = subprocess.run([os.path.join(build_dir(root), "bench/telvano_bench"), "--benchmark_filter=BM_SipFiveCallsCpu",
                          "--benchmark_format=json"], capture_output=True, text=True, timeout=180)
    for bench in json.loads(out.stdout).get("benchmarks", []):
        if "cpu_percent_per_call_end" in bench:
            return bench["cpu_percent_per_call_end"]
    return None


def baresip_call_cpu(desktop, work, calls=5, seconds=10):
    home = tempfile.mkdtemp(prefix="baresip-calls-", dir=work)
    env, session = desktop.session(home)
    folder = baresip_config(home, [
        "<sip:caller@127.0.0.1:5090>;regint=0;mediaenc=dtls_srtp",
        "<sip:callee@127.0.0.1:5090>;regint=0;mediaenc=dtls_srtp;answermode=auto",
    ])
    commands = []
    for _ in range(calls):
        commands += ["-e", "/dial sip:callee@127.0.0.1:5090"]
    log = open(os.path.join(home, "baresip.log"), "w")
    # it only binds to an interface with an address; the namespace has loopback alone
    proc = subprocess.Popen(["baresip", "-n", "127.0.0.1", "-f", folder] + commands, env=env, cwd=home, stdin=subprocess.PIPE,
                            stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        def established():
            with open(os.path.join(home, "baresip.log"), errors="replace") as f:
                return f.read().count("Call established") >= 2 * calls
        wait_until(established, 20, "baresip: the calls did not come up")
        time.sleep(3)
        before = cpu_seconds(tree_of(proc.pid))
        time.sleep(seconds)
        used = cpu_seconds(tree_of(proc.pid)) - before
        return 100 * used / seconds / (2 * calls)
    finally:
        stop_tree(proc.pid)
        log.close()
        for p in session:
            stop_tree(p.pid)
        shutil.rmtree(home, ignore_errors=True)


# ---- report ------------------------------------------------------------------------------

def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return min(values), statistics.median(values), max(values)


def report(results, names):
    metrics = []
    for name in names:
        for run in results.get(name, []):
            for key in run:
                if key not in metrics:
                    metrics.append(key)
    load = open("/proc/loadavg").read().split()[:3]
    print(f"\nload average during the run: {' '.join(load)} ({os.cpu_count()} cores)")
    print("| figure | " + " | ".join(f"{n} min / median / max" for n in names) + " | "
          + " | ".join(f"ours/{n}" for n in names if n != "ours") + " |")
    print("|---" * (1 + len(names) + len([n for n in names if n != "ours"])) + "|")
    for metric in metrics:
        cells, medians = [], {}
        for name in names:
            s = summary([run.get(metric) for run in results.get(name, [])])
            if s is None:
                cells.append("-")
            else:
                medians[name] = s[1]
                cells.append(" / ".join(f"{v:.1f}" if v < 100 else f"{v:.0f}" for v in s))
        ratios = []
        for name in names:
            if name == "ours":
                continue
            if "ours" in medians and medians.get(name):
                ratios.append(f"{medians['ours'] / medians[name]:.2f}")
            else:
                ratios.append("-")
        print(f"| {metric} | " + " | ".join(cells) + " | " + " | ".join(ratios) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="ours,linphone,jami,baresip")
    parser.add_argument("--skip-calls", action="store_true")
    parser.add_argument("--skip-programs", action="store_true")
    args = parser.parse_args()
    args.root = os.path.abspath(args.root)
    names = [n for n in args.only.split(",") if n in PROGRAMS]
    names = [n for n in names if n == "ours" or shutil.which(PROGRAMS[n].get("command", [n])[0])]
    work = tempfile.mkdtemp(prefix="peers-")
    desktop = Desktop(work)
    results = {n: [] for n in names}
    try:
        desktop.start()
        if "ours" in names:
            desktop.start_local_service(args.root)
        for run in range(args.runs):
            if not args.skip_programs:
                for name in names:
                    print(f"run {run + 1}/{args.runs}: {name}", file=sys.stderr, flush=True)
                    try:
                        results[name].append(run_program(desktop, name, args.root, work))
                    except Exception as e:  # one failed run must not end the others
                        print(f"  {name}: {e}", file=sys.stderr)
            if not args.skip_calls:
                for name, measure in (("ours", lambda: ours_call_cpu(args.root)),
                                      ("baresip", lambda: baresip_call_cpu(desktop, work))):
                    if name not in names:
                        continue
                    print(f"run {run + 1}/{args.runs}: {name}, five calls", file=sys.stderr, flush=True)
                    try:
                        value = measure()
                    except Exception as e:
                        print(f"  {name}: {e}", file=sys.stderr)
                        value = None
                    row = {"CPU per call end (%)": value}
                    if args.skip_programs or not results[name] or "CPU per call end (%)" in results[name][-1]:
                        results[name].append(row)
                    else:
                        results[name][-1].update(row)
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)
    report(results, names)


if __name__ == "__main__":
    main()
