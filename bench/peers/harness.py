#!/usr/bin/env python3
"""Side-by-side figures of the app and peer softphones on one machine, like for like.

Started by bench/peers/run inside a loopback-only network namespace. Every program runs
against the same private desktop: an Xvfb screen, a PulseAudio server whose default speaker
is a null sink and whose default microphone hears a 400 Hz tone (a second null sink that
pacat plays into, through its monitor), a session bus and an unlocked keyring, each program
with a fresh home folder per run. The programs take turns (ours, then each peer, then ours
again ...) so that a change in the machine's load touches all of them alike; the load average
is taken beside every figure.

Ours runs twice a round, once with each renderer: Qt Quick's software renderer (what it picks
when there is no GPU, as under Xvfb) and OpenGL through Mesa's llvmpipe (QSG_RHI_BACKEND=opengl,
LIBGL_ALWAYS_SOFTWARE=1), which is how Linphone and Jami draw here.

Figures per program and run:
  first frame     start to the first change of the screen's pixels
  screen settled  start to the last change before the screen stayed still for 2 s
  CPU settled     start to the first two seconds in a row under 3 % of a core, after the
                  screen settled (at most 60 s): the samples below are taken from there
  RSS/PSS/USS     memory of the program's process tree once settled
  idle CPU        CPU of the process tree over the 30 s after that, % of one core
The process tree of Jami counts its daemon (jamid, started through the session bus), which is
stopped after each run with the rest of the run's processes.

CPU of one call end as an agent's app runs it (agent_calls.py): the agent's end alone in its
process, the far end in another process on a sound server of its own, the agent's microphone a
source that is not a sink's monitor and hears its speaker 50 ms later at -6 dB (so that the echo
canceller works as it does for an agent), the far end talking, at the same packet time for all:
ours with the processing as the app ships it and off, baresip straight on the devices, and
baresip behind PulseAudio's WebRTC canceller; the agent's process and its sound server counted
apart. Every run is printed, with the paired ratios of each round.

Second, the bench's own figure, named as such: CPU per call end, one call and five calls at once
with both ends in one process, each end capturing from the sound server's microphone (a sink's
monitor: the echo canceller idles) and playing into its null sink, at the same packet time for
ours and baresip (20 ms and 40 ms): ours through kamailio (BM_SipOneCallCpu and
BM_SipFiveCallsCpu, with the engine of our own, the microphone's processing on as the app ships
and off beside it, and with webrtcbin, the media path before it); baresip from one of its
accounts to another, auto-answered, mono Opus, DTLS-SRTP. Counted over 10 s after 3 s to
settle. Beside them the floor (BM_MediaCallEndFloor): Opus at 48 kbit/s encoded and decoded,
SRTP and UDP on loopback, per call end, at each packet time, measured in the same round. The
resident memory the calls added to our process is printed beside ours.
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

import agent_calls

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# A 400 Hz tone, mono, 48 kHz, for ever on standard output (pacat takes it at its pace).
TONE_WRITER = """
import math, struct, sys
period = [int(9000 * math.sin(2 * math.pi * 400 * i / 48000)) for i in range(120)]
block = struct.pack("<120h", *period) * 400
try:
    while True:
        sys.stdout.buffer.write(block)
except (BrokenPipeError, KeyboardInterrupt):
    pass
"""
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
             "--load=module-null-sink sink_name=null", "--load=module-null-sink sink_name=microphone"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(lambda: os.path.exists(pulse_socket), 10, "PulseAudio did not start")
        self.env["PULSE_SERVER"] = f"unix:{pulse_socket}"
        # The microphone of every program: a tone played into a null sink, heard on its monitor
        # (a sine source of the server would deliver in bursts of two seconds).
        pulse_env = dict(env, PULSE_SERVER=self.env["PULSE_SERVER"])
        tone = subprocess.Popen([sys.executable, "-c", TONE_WRITER], stdout=subprocess.PIPE)
        self.procs.append(tone)
        self.procs.append(subprocess.Popen(
            ["pacat", "--playback", "--device=microphone", "--raw", "--format=s16le", "--rate=48000",
             "--channels=1"], stdin=tone.stdout, env=pulse_env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        tone.stdout.close()
        for args in (["set-default-sink", "null"], ["set-default-source", "microphone.monitor"]):
            subprocess.run(["pactl"] + args, env=pulse_env, check=True, capture_output=True)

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
    modules = ["opus", "dtls_srtp", "alsa", "menu", "account"]
    with open(os.path.join(folder, "config"), "w") as f:
        f.write("\n".join([
            "poll_method epoll",
            "sip_listen 127.0.0.1:5090",
            "call_max_calls 16",
            # the sound server's microphone and speaker, as ours uses them (ALSA's pulse device)
            "audio_source alsa,pulse",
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


PROGRAMS = {
    "ours": {"window": True, "variants": {
        "ours (software)": {},
        "ours (OpenGL, llvmpipe)": {"QSG_RHI_BACKEND": "opengl", "LIBGL_ALWAYS_SOFTWARE": "1"},
    }},
    "linphone": {"window": True, "command": ["linphone"]},
    "jami": {"window": True, "command": ["jami"], "daemons": ["jamid"]},
    "baresip": {"window": False},
}


def command_of(name, root, home):
    if name.startswith("ours"):
        return our_command(root)
    if name == "baresip":
        return ["baresip", "-n", "127.0.0.1", "-f", baresip_config(home, ["<sip:idle@127.0.0.1:5090>;regint=0"])]
    return PROGRAMS[name]["command"]


def load_average():
    return float(open("/proc/loadavg").read().split()[0])


def daemons_of(names, since_pids):
    """Processes with one of the names that were not there before the run (started for it)."""
    table = process_table()
    return [p for p, row in table.items() if row[1] in names and p not in since_pids]


def measured_tree(pid, daemon_names, before):
    pids = tree_of(pid)
    for daemon in daemons_of(daemon_names, before):
        pids += [p for p in tree_of(daemon) if p not in pids]
    return pids


def wait_for_quiet_cpu(pids_now, started, limit=60, quiet=3.0):
    """Seconds from the start until two one-second windows in a row stayed under `quiet` %."""
    calm = 0
    last = cpu_seconds(pids_now())
    while time.monotonic() - started < limit:
        time.sleep(1)
        now = cpu_seconds(pids_now())
        calm = calm + 1 if 100 * (now - last) < quiet else 0
        last = now
        if calm >= 2:
            break
    return time.monotonic() - started


def run_program(desktop, name, root, work, variant_env=None):
    program = PROGRAMS[name.split(" ")[0]]
    daemon_names = program.get("daemons", [])
    home = tempfile.mkdtemp(prefix=f"{name.split(' ')[0]}-", dir=work)
    env, session = desktop.session(home)
    env.update(variant_env or {})
    before = set(process_table())
    figures = {}
    blank = desktop.screen_hash()
    started = time.monotonic()
    launched = subprocess.Popen(command_of(name, root, home), env=env, cwd=home, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        pid = launched.pid
        if program["window"]:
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
        # at least 10 s, and until the program's CPU has settled
        time.sleep(max(0.0, started + 10 - time.monotonic()))
        settled = wait_for_quiet_cpu(lambda: measured_tree(pid, daemon_names, before), started)
        figures["CPU settled (s)"] = settled
        pids = measured_tree(pid, daemon_names, before)
        figures["RSS (MB)"], figures["PSS (MB)"], figures["USS (MB)"] = memory_mb(pids)
        figures["load average (memory)"] = load_average()
        begin = cpu_seconds(pids)
        time.sleep(30)
        pids = measured_tree(pid, daemon_names, before)
        figures["idle CPU (%)"] = 100 * (cpu_seconds(pids) - begin) / 30
        figures["load average (idle CPU)"] = load_average()
    finally:
        stop_tree(launched.pid)
        for p in session:
            stop_tree(p.pid)
        # a daemon that left the session's tree (jamid re-parented) goes too
        for daemon in daemons_of(daemon_names, before):
            stop_tree(daemon)
        left = daemons_of(daemon_names, before)
        if left:
            print(f"  {name}: {daemon_names} still running after the run: {left}", file=sys.stderr)
        shutil.rmtree(home, ignore_errors=True)
    return figures


# ---- CPU per call end with five calls ----------------------------------------------------

ENGINES = {"ours": 1, "webrtcbin": 0}


def ours_call_cpu(root, engine, ptime, env, calls=5, processing=1):
    """(CPU per call end in % of a core, resident memory the calls added in MB)"""
    group = "BM_SipFiveCallsCpu" if calls == 5 else "BM_SipOneCallCpu"
    name = f"{group}/engine:{ENGINES[engine]}/ptime:{ptime}/audio:1/processing:{processing}"
    out = subprocess.run([os.path.join(build_dir(root), "bench/telvano_bench"), f"--benchmark_filter={name}/",
                          "--benchmark_format=json"], capture_output=True, text=True, timeout=240,
                         env=dict(env, QT_QPA_PLATFORM="offscreen"))
    if not out.stdout.strip():
        raise RuntimeError("the benchmark gave nothing: " + out.stderr[-300:])
    for bench in json.loads(out.stdout).get("benchmarks", []):
        if "cpu_percent_per_call_end" in bench:
            return bench["cpu_percent_per_call_end"], bench.get("rss_added_mb")
        if bench.get("error_occurred"):
            raise RuntimeError(bench.get("error_message"))
    raise RuntimeError("no figure: " + out.stderr[-300:])


def floor_cpu(root, ptime):
    """The codec-and-SRTP floor of one call end: one Opus frame encoded and one decoded at
    48 kbit/s, one packet protected, sent over UDP on loopback, received and checked."""
    name = f"BM_MediaCallEndFloor/codec:0/ptime:{ptime}"
    out = subprocess.run([os.path.join(build_dir(root), "bench/telvano_bench"), f"--benchmark_filter={name}$",
                          "--benchmark_format=json"], capture_output=True, text=True, timeout=120,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    for bench in json.loads(out.stdout or "{}").get("benchmarks", []):
        if "cpu_percent_per_call_end" in bench:
            return bench["cpu_percent_per_call_end"]
    raise RuntimeError("no floor figure: " + out.stderr[-300:])


def baresip_call_cpu(desktop, work, ptime, calls=5, seconds=10):
    home = tempfile.mkdtemp(prefix="baresip-calls-", dir=work)
    env, session = desktop.session(home)
    folder = baresip_config(home, [
        f"<sip:caller@127.0.0.1:5090>;regint=0;mediaenc=dtls_srtp;ptime={ptime}",
        f"<sip:callee@127.0.0.1:5090>;regint=0;mediaenc=dtls_srtp;answermode=auto;ptime={ptime}",
    ])
    commands = []
    for _ in range(calls):
        commands += ["-e", "/dial sip:callee@127.0.0.1:5090"]
    log = open(os.path.join(home, "baresip.log"), "w")
    # it only binds to an interface with an address; the namespace has loopback alone
    proc = subprocess.Popen(["baresip", "-n", "127.0.0.1", "-f", folder] + commands, env=env, cwd=home,
                            stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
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


def report(results, names, runs, title):
    metrics = []
    for name in names:
        for run in results.get(name, []):
            for key in run:
                if key not in metrics and not key.startswith("load average"):
                    metrics.append(key)
    if not metrics:
        return
    reference = [n for n in names if n.startswith("ours")]
    others = [n for n in names if not n.startswith("ours")]
    print(f"\n### {title} ({runs} runs each, min / median / max; {os.cpu_count()} cores)")
    header = "| figure | " + " | ".join(names) + " | load average |"
    ratios = [(o, p) for o in reference for p in others]
    if ratios:
        header += " " + " | ".join(f"{o} / {p}" for o, p in ratios) + " |"
    print(header)
    print("|---" * (2 + len(names) + len(ratios)) + "|")
    loads = [run.get(key) for name in names for run in results.get(name, []) for key in run
             if key.startswith("load average")]
    loads = [v for v in loads if v is not None]
    load_text = f"{min(loads):.1f}-{max(loads):.1f}" if loads else "-"
    for metric in metrics:
        cells, medians = [], {}
        for name in names:
            s = summary([run.get(metric) for run in results.get(name, [])])
            if s is None:
                cells.append("-")
            else:
                medians[name] = s[1]
                cells.append(" / ".join(f"{v:.1f}" if v < 100 else f"{v:.0f}" for v in s))
        line = f"| {metric} | " + " | ".join(cells) + f" | {load_text} |"
        if ratios:
            line += " " + " | ".join(f"{medians[o] / medians[p]:.2f}" if o in medians and medians.get(p) else "-"
                                     for o, p in ratios) + " |"
        print(line)


def report_agents(agents, contenders, ptimes, rooms, args):
    """The figures of one call end per process, every run, and the paired ratios of each round."""
    def cell(values):
        values = [v for v in values if v is not None]
        return ", ".join(f"{v:.2f}" for v in values) if values else "-"

    print(f"\n### CPU of one call end as an agent's app runs it ({args.runs} rounds, every run shown in round "
          "order; % of one core)")
    print("One call end per process (ours: netcall_peer, the app's media engine and call session; baresip: one "
          "auto-answered call), the far end in another process on a sound server of its own, the same packet time; "
          "the agent's microphone a remapped source (not a sink's monitor) that hears its speaker 50 ms later at "
          f"-6 dB; the far end talking (voice-like sound with pauses); counted over {args.agent_seconds} s after 3 s; "
          "a fresh sound server per measurement. Server: the agent's sound server, with the room's loopback, which "
          f"alone takes {cell(rooms)} % (no client, same rounds).")
    print("| packet time | contender | process | process + sound server | load average |")
    print("|---|---|---|---|---|")
    for ptime in ptimes:
        for contender in contenders:
            runs = agents[(ptime, contender)]
            process = [r["process"] if r else None for r in runs]
            both = [r["process"] + r["server"] if r else None for r in runs]
            loads = [r["load"] for r in runs if r]
            load = f"{min(loads):.1f}-{max(loads):.1f}" if loads else "-"
            print(f"| {ptime} ms | {contender} | {cell(process)} | {cell(both)} | {load} |")
    print("\n| packet time | ratio (paired runs, same round) | every round | median |")
    print("|---|---|---|---|")

    def paired(ptime, a, b, key, room=False):
        out = []
        for i, (x, y) in enumerate(zip(agents.get((ptime, a), []), agents.get((ptime, b), []))):
            if not x or not y:
                continue
            less = rooms[i] if room and i < len(rooms) else 0
            if key == "process":
                out.append(x["process"] / y["process"])
            else:
                out.append((x["process"] + x["server"] - less) / (y["process"] + y["server"] - less))
        return out

    rows = [("ours", "baresip", "process", False, "ours (processing on, as shipped) / baresip, process"),
            ("ours, off", "baresip", "process", False, "ours, processing off / baresip, process"),
            ("ours", "baresip + EC", "both", False,
             "ours + its sound server / baresip + its sound server with PulseAudio's canceller"),
            ("ours", "baresip + EC", "both", True, "the same, less the room's loopback in both servers")]
    for ptime in ptimes:
        for a, b, key, room, text in rows:
            if (ptime, a) not in agents or (ptime, b) not in agents:
                continue
            values = paired(ptime, a, b, key, room)
            median = f"{statistics.median(values):.2f}" if values else "-"
            print(f"| {ptime} ms | {text} | {', '.join(f'{v:.2f}' for v in values) or '-'} | {median} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default="ours,linphone,jami,baresip")
    parser.add_argument("--skip-calls", action="store_true")
    parser.add_argument("--skip-programs", action="store_true")
    parser.add_argument("--ptimes", default="20,40", help="packet times of the call figures, ms")
    parser.add_argument("--calls", default="1,5", help="calls at once of the call figures with both ends in one "
                        "process (1, 5; empty: none)")
    parser.add_argument("--agent-seconds", type=int, default=15, help="how long each agent's call is counted")
    parser.add_argument("--netcall-peer", help="the agent's program for one call end per process (default: "
                        "bench/netcall_peer of this build)")
    args = parser.parse_args()
    args.root = os.path.abspath(args.root)
    wanted = [n for n in args.only.split(",") if n in PROGRAMS]
    wanted = [n for n in wanted if n == "ours" or shutil.which(PROGRAMS[n].get("command", [n])[0])]
    programs = []
    for name in wanted:
        programs += [(v, env) for v, env in PROGRAMS[name].get("variants", {name: {}}).items()]
    ptimes = [int(p) for p in args.ptimes.split(",") if p]
    counts = [int(c) for c in args.calls.split(",") if c in ("1", "5")]
    # (label, who, packet time, calls, processing)
    call_rows = []
    for ptime in ptimes:
        for count in counts:
            at = f"{ptime} ms, {count} call{'s' if count > 1 else ''}"
            if "ours" in wanted:
                call_rows.append((f"ours, processing on, {at}", "ours", ptime, count, 1))
                call_rows.append((f"ours, processing off, {at}", "ours", ptime, count, 0))
            if "baresip" in wanted:
                call_rows.append((f"baresip, {at}", "baresip", ptime, count, 0))
            if "ours" in wanted and ptime == 40 and count == 5:
                call_rows.append((f"webrtcbin (before), processing on, {at}", "webrtcbin", ptime, count, 1))
        if "ours" in wanted:
            call_rows.append((f"floor (Opus + SRTP + UDP), {ptime} ms", "floor", ptime, 1, 0))
    work = tempfile.mkdtemp(prefix="peers-")
    desktop = Desktop(work)
    results = {name: [] for name, _ in programs}
    calls = {row[0]: [] for row in call_rows}
    # one call end per process, as an agent's app: (packet time, contender) -> runs
    agent_contenders = [c for c in agent_calls.CONTENDERS if c.split(",")[0].split(" ")[0] in wanted]
    agents = {(ptime, c): [] for ptime in ptimes for c in agent_contenders}
    rooms = []
    relay = None
    peer = args.netcall_peer or os.path.join(build_dir(args.root), "bench/netcall_peer")
    try:
        desktop.start()
        if "ours" in wanted and not args.skip_programs:
            desktop.start_local_service(args.root)
        for run in range(args.runs):
            if not args.skip_programs:
                for name, variant_env in programs:
                    print(f"run {run + 1}/{args.runs}: {name}", file=sys.stderr, flush=True)
                    try:
                        results[name].append(run_program(desktop, name, args.root, work, variant_env))
                    except Exception as e:  # one failed run must not end the others
                        print(f"  {name}: {e}", file=sys.stderr)
            if args.skip_calls:
                continue
            if agent_contenders:
                relay = relay or agent_calls.nc.Relay()
                rooms.append(agent_calls.room_alone(os.path.join(work, f"room-{run}"), args.agent_seconds))
                for ptime in ptimes:
                    for contender in agent_contenders:
                        label = f"{contender}, {ptime} ms"
                        print(f"run {run + 1}/{args.runs}: one call end per process, {label}", file=sys.stderr,
                              flush=True)
                        try:
                            figures = agent_calls.measure(contender, ptime, peer,
                                                          os.path.join(work, f"agent-{run}-{len(agents[(ptime, contender)])}-"
                                                                       f"{contender.replace(' ', '').replace(',', '')}-{ptime}"),
                                                          relay, args.agent_seconds)
                        except Exception as e:  # one failed run must not end the others
                            print(f"  {label}: {e}", file=sys.stderr)
                            figures = None
                        agents[(ptime, contender)].append(figures)
                        if figures:
                            print(f"  {label}: process {figures['process']:.2f} %, server {figures['server']:.2f} %, "
                                  f"load {figures['load']:.1f}", file=sys.stderr, flush=True)
            for label, who, ptime, count, processing in call_rows:
                print(f"run {run + 1}/{args.runs}: {label}", file=sys.stderr, flush=True)
                memory = None
                try:
                    if who == "baresip":
                        value = baresip_call_cpu(desktop, work, ptime, calls=count)
                    elif who == "floor":
                        value = floor_cpu(args.root, ptime)
                    else:
                        value, memory = ours_call_cpu(args.root, who, ptime, desktop.env, count, processing)
                except Exception as e:
                    print(f"  {label}: {e}", file=sys.stderr)
                    value = None
                calls[label].append({"CPU per call end (%)": value, "memory added (MB)": memory,
                                     "load average": load_average()})
    finally:
        if relay:
            relay.stop()
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)
    if agent_contenders and not args.skip_calls:
        report_agents(agents, agent_contenders, ptimes, rooms, args)
    print(f"\nload average at the end: {' '.join(open('/proc/loadavg').read().split()[:3])}")
    report(results, [name for name, _ in programs], args.runs,
           "Programs: memory once settled, start-up, idle CPU")
    if calls and not args.skip_calls:
        print(f"\n### CPU per call end with both ends of every call in one process (the bench's, not an "
              f"agent's: the two ends share the device streams, and the microphone is a sink's monitor, so the "
              f"echo canceller idles; {args.runs} runs each; min / median / max; ratios of paired runs, same round)")
        print("| program, packet time, calls at once | CPU per call end (% of a core) | memory the calls added (MB) "
              "| load average | ours / baresip | ours / floor |")
        print("|---|---|---|---|---|---|")
        for label, who, ptime, count, processing in call_rows:
            values = [r["CPU per call end (%)"] for r in calls[label]]
            s = summary(values)
            memory = summary([r["memory added (MB)"] for r in calls[label]])
            loads = [r["load average"] for r in calls[label]]
            ratio, to_floor = "-", "-"
            if who != "baresip" and who != "floor":
                floors = [r["CPU per call end (%)"] for r in calls.get(f"floor (Opus + SRTP + UDP), {ptime} ms", [])]
                over = [a / b for a, b in zip(values, floors) if a and b]
                if over:
                    to_floor = f"{statistics.median(over):.1f} (runs {min(over):.1f}-{max(over):.1f})"
                at = f"{ptime} ms, {count} call{'s' if count > 1 else ''}"
                peer = [r["CPU per call end (%)"] for r in calls.get(f"baresip, {at}", [])]
                paired = [a / b for a, b in zip(values, peer) if a and b]
                if paired:
                    ratio = f"{statistics.median(paired):.2f} (paired runs {min(paired):.2f}-{max(paired):.2f})"
            cell = " / ".join(f"{v:.2f}" for v in s) if s else "-"
            memory_cell = " / ".join(f"{v:.1f}" for v in memory) if memory else "-"
            load = f"{min(loads):.1f}-{max(loads):.1f}" if loads else "-"
            print(f"| {label} | {cell} | {memory_cell} | {load} | {ratio} | {to_floor} |")


if __name__ == "__main__":
    main()
