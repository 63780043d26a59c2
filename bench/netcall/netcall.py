"""Mouth-to-ear delay and intact audio of calls over an impaired network, ours beside baresip.

Run by bench/netcall/run inside a network namespace of its own (root). In one run, three calls
go on side by side over the namespace's loopback, each at the same packet time (Opus, DTLS-SRTP):

  ours     two ends of the media engine of our own (bench's netcall_peer, SDP through files)
  today    the same program built from an earlier commit (--today-peer), when given
  baresip  two baresip processes, one calling the other through a small SIP proxy here

Each call's sending end hears a voice-like test sound through a PulseAudio remap source; the
receiving end plays into a remap sink; both are the two channels of one null sink, whose
monitor is recorded: left what went into the microphone, right what came out of the far
speaker, sample-aligned. Mouth-to-ear is the lag between them (cross-correlation over 1 s
windows); a 5 ms piece of the sound is intact when it comes out with a normalised correlation
of at least 0.9 near that lag.

Every media packet goes through a relay of this script on the loopback (the SDPs are rewritten
to its ports; the kernel here has no netem), which delays, jitters and drops each datagram of
either direction as the phase says:
clean; a jitter episode (delay 60 ms +- 60 ms); clean again; a stall of each receiving process
(SIGSTOP for 500 ms); 3 % and 10 % random loss; then the sender clock drift of +300 ppm and
-300 ppm, five minutes each, emulated by a network delay that falls (rises) 0.3 ms per second:
from the receiver's side the same as a sender clock running fast (slow). For drift the
receiver's own part of the delay is mouth-to-ear less the network delay set.
"""

import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

RATE = 48000  # the test sound and the sound server
REC = 16000  # the recording analysed
PIECE = REC * 5 // 1000


# ---- the test sound ---------------------------------------------------------------------------

def voice_like(seconds, seed=7):
    """Syllables of a glottal-pulse-like harmonic sound with a moving pitch and two formants,
    between pauses: speech enough for Opus to code it as voice, and never repeating itself."""
    rng = np.random.default_rng(seed)
    out = np.zeros(int(seconds * RATE), dtype=np.float64)
    at = 0
    while at < out.size:
        at += int(rng.uniform(0.03, 0.3) * RATE)
        length = int(rng.uniform(0.08, 0.35) * RATE)
        if at + length > out.size:
            break
        t = np.arange(length) / RATE
        f0 = rng.uniform(95, 230) * (1 + rng.uniform(-0.25, 0.25) * t / t[-1])
        phase = 2 * np.pi * np.cumsum(f0) / RATE
        f1, f2 = rng.uniform(300, 900), rng.uniform(900, 2500)
        sound = np.zeros(length)
        for h in range(1, int(4000 / f0.max())):
            f = h * f0.mean()
            gain = np.exp(-((f - f1) / 250) ** 2) + 0.6 * np.exp(-((f - f2) / 350) ** 2) + 0.08
            sound += gain / h ** 0.5 * np.sin(h * phase + rng.uniform(0, 2 * np.pi))
        envelope = np.minimum(1, np.minimum(t / 0.02, (t[-1] - t) / 0.03))
        out[at:at + length] = sound * envelope / max(1e-9, np.abs(sound).max()) * rng.uniform(0.3, 0.8)
        at += length
    return (out * 12000).astype(np.int16)


# ---- processes --------------------------------------------------------------------------------

def sh(command):
    subprocess.run(command, shell=True, check=True)


def die_with_parent():
    ctypes.CDLL("libc.so.6").prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def stop(process):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()


class Plant:
    """The sound server with the probes, and every process of the run."""

    def __init__(self, work, calls):
        self.work = work
        self.calls = calls
        self.processes = []
        self.env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "run"), HOME=work,
                        PULSE_RUNTIME_PATH=os.path.join(work, "run", "pulse"))
        os.makedirs(self.env["PULSE_RUNTIME_PATH"], exist_ok=True)

    def start_sound(self):
        lines = ["load-module module-null-sink sink_name=quiet rate=48000 channels=1"]
        for name in self.calls:
            lines += [
                f"load-module module-null-sink sink_name=probe_{name} rate=48000 channels=2 "
                "channel_map=front-left,front-right",
                f"load-module module-remap-sink sink_name=mouth_{name} master=probe_{name} channels=1 "
                "master_channel_map=front-left channel_map=mono remix=no",
                f"load-module module-remap-sink sink_name=ear_{name} master=probe_{name} channels=1 "
                "master_channel_map=front-right channel_map=mono remix=no",
                f"load-module module-remap-source source_name=mic_{name} master=probe_{name}.monitor "
                "channels=1 master_channel_map=front-left channel_map=mono remix=no",
            ]
        start_sound_server(self, lines)

    def spawn(self, command, log, env=None, **kwargs):
        out = open(os.path.join(self.work, log), "w")
        process = subprocess.Popen(command, env=env or self.env, stdout=out, stderr=subprocess.STDOUT,
                                   cwd=self.work, preexec_fn=die_with_parent, **kwargs)
        self.processes.append(process)
        return process

    def stop(self):
        for process in reversed(self.processes):
            stop(process)


def start_sound_server(plant, lines, realtime=True, loopback_volume=None):
    """Starts the plant's private PulseAudio server (its process, returned) with the modules of
    `lines` after the native protocol, and waits until it answers. realtime=False keeps it off
    real-time scheduling and raised priority; `loopback_volume` ("-6dB", say), if given, is set
    on every module-loopback's stream once the server is up."""
    script = os.path.join(plant.work, "sound.pa")
    with open(script, "w") as f:
        f.write("\n".join(["load-module module-native-protocol-unix"] + lines) + "\n")
    flags = [] if realtime else ["--realtime=no", "--high-priority=no"]
    server = plant.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit"] + flags
                         + ["-F", script], "pulseaudio.log")
    for _ in range(100):
        if subprocess.run(["pactl", "info"], env=plant.env, capture_output=True).returncode == 0:
            break
        time.sleep(0.1)
    else:
        raise RuntimeError("the sound server did not start")
    if loopback_volume is not None:
        inputs = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=plant.env, capture_output=True,
                                text=True).stdout
        for line in inputs.splitlines():
            if "module-loopback" in line:
                subprocess.run(["pactl", "set-sink-input-volume", line.split()[0], loopback_volume], env=plant.env,
                               check=True)
    return server


def wait_for_streams(plant, pid, kinds, every, seconds=30):
    """Whether, within `seconds`, the process opened a stream of each of `kinds` ("source-outputs":
    it records; "sink-inputs": it plays) on the plant's sound server, looked for every `every` s."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = [subprocess.run(["pactl", "list", kind], env=plant.env, capture_output=True, text=True).stdout
                 for kind in kinds]
        if all(f'application.process.id = "{pid}"' in text for text in found):
            return True
        time.sleep(every)
    return False


TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """The CPU time the process has used so far, user and system (NaN once it has gone)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except OSError:
        return float("nan")


def start_ours(plant, relay, name, peer, ptime):
    """Two ends of ours: the answering end receives the test sound. Their SDPs go through
    files, rewritten on the way to the relay's ports."""
    folder = os.path.join(plant.work, name)
    os.makedirs(folder, exist_ok=True)
    path = lambda f: os.path.join(folder, f)
    receiver = plant.spawn([peer, "answer", path("answer.raw"), path("offer.sdp"), "quiet.monitor",
                            f"ear_{name}", str(ptime)], f"{name}-receiver.log")
    # the sender sends its microphone as it is, as baresip's does: its noise suppression and gain
    # control would reshape the sound before the network, and the receiver's figures with it
    sender = plant.spawn([peer, "offer", path("offer.raw"), path("answer.sdp"), f"mic_{name}", "quiet",
                          str(ptime)], f"{name}-sender.log", env=dict(plant.env, QV_MEDIA_VOICE_PROCESSING="0"))

    carry_sdps(folder, relay)
    return sender, receiver


def carry_sdps(folder, relay):
    """Hands each end's SDP (offer, then answer) to the other end with its media addresses
    rewritten to the relay's ports, on a thread of its own."""
    path = lambda f: os.path.join(folder, f)

    def carry():
        for raw, sdp in (("offer.raw", "offer.sdp"), ("answer.raw", "answer.sdp")):
            for _ in range(600):
                if os.path.exists(path(raw)):
                    break
                time.sleep(0.05)
            with open(path(raw), newline="") as f:
                text = relay.rewrite(f.read())
            with open(path(sdp) + ".part", "w", newline="") as f:
                f.write(text)
            os.rename(path(sdp) + ".part", path(sdp))
    threading.Thread(target=carry, daemon=True).start()


def baresip_folder(plant, role, port, ptime):
    folder = os.path.join(plant.work, f"baresip-{role}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config"), "w") as f:
        f.write("\n".join([
            "poll_method epoll",
            f"sip_listen 127.0.0.1:{port}",
            "audio_source alsa,pulse",
            "audio_player alsa,pulse",
            "audio_alert alsa,pulse",
            "audio_srate 48000",
            "audio_channels 1",
            "opus_stereo no",
            "opus_sprop_stereo no",
            # FEC on both ends, as ours: the comparison is of receivers that get it
            "opus_inbandfec yes",
            "opus_packet_loss 10",
            "rtcp_mux yes",
            "module_path /usr/lib/baresip/modules",
        ] + [f"module {m}.so" for m in ["opus", "dtls_srtp", "alsa", "menu", "account"]] + [""]))
    with open(os.path.join(folder, "accounts"), "w") as f:
        answer = ";answermode=auto" if role == "receiver" else ""
        f.write(f"<sip:{role}@127.0.0.1:{port}>;regint=0;mediaenc=dtls_srtp;ptime={ptime}{answer}\n")
    return folder


def start_baresip(plant, ptime):
    receiver_env = dict(plant.env, PULSE_SOURCE="quiet.monitor", PULSE_SINK="ear_baresip")
    sender_env = dict(plant.env, PULSE_SOURCE="mic_baresip", PULSE_SINK="quiet")
    receiver = plant.spawn(["baresip", "-n", "127.0.0.1", "-f", baresip_folder(plant, "receiver", 5092, ptime)],
                           "baresip-receiver.log", env=receiver_env, stdin=subprocess.PIPE)
    time.sleep(1)
    sender = plant.spawn(["baresip", "-n", "127.0.0.1", "-f", baresip_folder(plant, "sender", 5090, ptime),
                          "-e", "/dial sip:receiver@127.0.0.1:5094"], "baresip-sender.log", env=sender_env,
                         stdin=subprocess.PIPE)
    return sender, receiver


def feed(plant, sound, sinks, stop_event):
    """Plays the sound in a loop into every call's mouth, all at once."""
    players = [subprocess.Popen(["pacat", "--playback", f"--device={s}", "--rate=48000", "--channels=1",
                                 "--format=s16le", "--latency-msec=40"], env=plant.env,
                                stdin=subprocess.PIPE, preexec_fn=die_with_parent) for s in sinks]
    chunk = RATE // 10
    at = 0
    data = sound.tobytes()
    started = time.monotonic()
    sent = 0
    while not stop_event.is_set():
        piece = data[at * 2:(at + chunk) * 2]
        at = (at + chunk) % sound.size
        for p in players:
            p.stdin.write(piece)
            p.stdin.flush()
        sent += chunk
        ahead = sent / RATE - (time.monotonic() - started)
        if ahead > 0.2:
            time.sleep(ahead - 0.2)
    for p in players:
        stop(p)


# ---- the network: a relay of our own --------------------------------------------------------

import heapq
import random
import re
import select
import socket


class Relay:
    """Every media port of both ends is advertised as a port of the relay; a datagram that
    comes to the port advertised for P from the real port Q goes on to P from the port
    advertised for Q, after the delay (and jitter, and loss) in force. A SIP proxy for baresip
    rewrites its SDPs the same way."""

    def __init__(self, sip_port=5094, sip_target=5092, sip_back=5090):
        self.lock = threading.Lock()
        self.delay_ms = 0.0
        self.jitter_ms = 0.0
        self.loss = 0.0
        self.sockets = {}  # real port -> socket advertised for it
        self.real_of = {}  # socket -> real port
        self.queue = []
        self.random = random.Random(11)
        self.sip = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sip.bind(("127.0.0.1", sip_port))
        self.sip_target, self.sip_back = sip_target, sip_back
        self.running = True
        self.sequence = 0
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def set(self, delay_ms=0.0, jitter_ms=0.0, loss=0.0):
        with self.lock:
            self.delay_ms, self.jitter_ms, self.loss = delay_ms, jitter_ms, loss

    def advertised(self, real_port):
        with self.lock:
            if real_port not in self.sockets:
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                s.bind(("127.0.0.1", 0))
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
                self.sockets[real_port] = s
                self.real_of[s] = real_port
            return self.sockets[real_port].getsockname()[1]

    def rewrite(self, sdp):
        """The SDP with every media port of its author replaced by the relay's."""
        def port(match):
            return match.group(1) + str(self.advertised(int(match.group(2))))
        sdp = re.sub(r"(m=audio )(\d+)", port, sdp)
        sdp = re.sub(r"(a=rtcp:)(\d+)", port, sdp)
        sdp = re.sub(r"(a=candidate:\S+ \d+ UDP \d+ 127\.0\.0\.1 )(\d+)", port, sdp, flags=re.I)
        return sdp

    def forward(self, arrived_on, data, source_port):
        with self.lock:
            if self.random.random() < self.loss:
                return
            delay = self.delay_ms + (self.random.uniform(-1, 1) * self.jitter_ms if self.jitter_ms else 0)
        out_port = self.advertised(source_port)
        with self.lock:
            out = self.sockets[source_port]
            destination = self.real_of[arrived_on]
            self.sequence += 1
            heapq.heappush(self.queue, (time.monotonic() + max(0.0, delay) / 1000, self.sequence, out,
                                        data, destination))
        del out_port

    def on_sip(self, data, source):
        text = data.decode("utf-8", "replace")
        head, _, body = text.partition("\r\n\r\n")
        lines = head.split("\r\n")
        if body.startswith("v=0"):
            body = self.rewrite(body)
        request = not lines[0].startswith("SIP/2.0")
        if request:
            method, uri, version = lines[0].split(" ", 2)
            uri = re.sub(r"@127\.0\.0\.1:\d+", "@127.0.0.1:%d" % self.sip_target, uri)
            lines[0] = f"{method} {uri} {version}"
            lines.insert(1, f"Via: SIP/2.0/UDP 127.0.0.1:{self.sip.getsockname()[1]};branch=z9hG4bKrelay"
                            f"{abs(hash(head)) % 10**9}")
            destination = self.sip_target
        else:
            vias = [i for i, line in enumerate(lines) if line.lower().startswith(("via:", "v:"))]
            if vias:
                del lines[vias[0]]
            destination = self.sip_back
        lines = [l for l in lines if not l.lower().startswith(("content-length:", "l:"))]
        lines.append(f"Content-Length: {len(body.encode())}")
        self.sip.sendto(("\r\n".join(lines) + "\r\n\r\n" + body).encode(), ("127.0.0.1", destination))

    def loop(self):
        while self.running:
            with self.lock:
                readable = [self.sip] + list(self.real_of.keys())
                wait = 0.01
                if self.queue:
                    wait = max(0.0, min(wait, self.queue[0][0] - time.monotonic()))
            ready, _, _ = select.select(readable, [], [], wait)
            for s in ready:
                try:
                    data, source = s.recvfrom(65536)
                except OSError:
                    continue
                if s is self.sip:
                    self.on_sip(data, source)
                else:
                    self.forward(s, data, source[1])
            now = time.monotonic()
            while True:
                with self.lock:
                    if not self.queue or self.queue[0][0] > now:
                        break
                    _, _, out, data, destination = heapq.heappop(self.queue)
                try:
                    out.sendto(data, ("127.0.0.1", destination))
                except OSError:
                    pass

    def stop(self):
        self.running = False
        self.thread.join(2)



# ---- analysis ---------------------------------------------------------------------------------

def read_probe(path):
    raw = np.fromfile(path, dtype=np.int16)
    raw = raw[: raw.size // 2 * 2].reshape(-1, 2).astype(np.float64)
    return raw[:, 0], raw[:, 1]


def delay_track(mouth, ear, step=0.5, window=1.0, most=1.2):
    """(time of the window's start in the ear, mouth-to-ear in ms, correlation) every step."""
    win, lag_max = int(window * REC), int(most * REC)
    size = 1 << int(np.ceil(np.log2(win + lag_max)))
    rows = []
    for start in range(lag_max, ear.size - win, int(step * REC)):
        e = ear[start:start + win]
        if np.sqrt(np.mean(e ** 2)) < 300:
            continue
        m = mouth[start - lag_max:start + win]
        corr = np.fft.irfft(np.fft.rfft(m, size) * np.conj(np.fft.rfft(e, size)), size)[:lag_max + 1]
        energy = np.concatenate([[0], np.cumsum(m ** 2)])
        sliding = energy[np.arange(lag_max + 1) + win] - energy[np.arange(lag_max + 1)]
        norm = corr / np.sqrt(np.maximum(sliding * np.sum(e ** 2), 1e-9))
        best = int(np.argmax(norm))
        rows.append((start / REC, (lag_max - best) / REC * 1000, norm[best]))
    return np.array(rows)


def lag_at(track, t):
    good = track[track[:, 2] > 0.5]
    if good.size == 0:
        return None
    return float(np.interp(t, good[:, 0], good[:, 1]))


def delay_between(track, t0, t1):
    rows = track[(track[:, 0] >= t0) & (track[:, 0] < t1) & (track[:, 2] > 0.5)]
    return rows[:, 1] if rows.size else np.array([])


def intact_share(mouth, ear, track, t0, t1, search_ms=15):
    """Of the sound's 5 ms pieces said in [t0, t1) (with sound in them), the share that came
    out with a normalised correlation of 0.9 or more near the lag of the moment."""
    search = REC * search_ms // 1000
    intact = total = 0
    for start in range(int(t0 * REC), int(t1 * REC) - PIECE, PIECE):
        piece = mouth[start:start + PIECE]
        if np.sqrt(np.mean(piece ** 2)) < 500:
            continue
        lag = lag_at(track, start / REC + 0.15)
        if lag is None:
            continue
        centre = start + int(lag / 1000 * REC)
        lo, hi = centre - search, centre + search + PIECE
        if lo < 0 or hi > ear.size:
            continue
        windows = np.lib.stride_tricks.sliding_window_view(ear[lo:hi], PIECE)
        dots = windows @ piece
        norms = np.sqrt(np.maximum(np.sum(windows ** 2, axis=1) * np.sum(piece ** 2), 1e-9))
        total += 1
        if np.max(dots / norms) >= 0.9:
            intact += 1
    return intact / total if total else float("nan")


# ---- the run ----------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--peer", required=True, help="netcall_peer of this build")
    parser.add_argument("--today-peer", help="netcall_peer built from an earlier commit")
    parser.add_argument("--ptime", type=int, default=20)
    parser.add_argument("--drift-seconds", type=int, default=300)
    parser.add_argument("--keep", action="store_true", help="keep the recordings")
    args = parser.parse_args()

    sh("ip link set lo up")
    # the relay is the network: its timing must not suffer from the machine's load
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
    except OSError:
        print("the relay runs without real-time priority: its timing follows the machine's load")
    relay = Relay()
    calls = ["ours", "baresip"] + (["today"] if args.today_peer else [])
    work = tempfile.mkdtemp(prefix="netcall-")
    plant = Plant(work, calls)
    stop_event = threading.Event()
    phases = {}
    ramp = []  # (time, network delay in ms)
    onset = 0.0
    try:
        plant.start_sound()
        recorders = {name: plant.spawn(["parec", f"--device=probe_{name}.monitor", f"--rate={REC}",
                                        "--channels=2", "--format=s16le", "--raw",
                                        "--latency-msec=20", os.path.join(work, f"{name}.raw")], f"rec-{name}.log")
                     for name in calls}
        receivers = {}
        _, receivers["ours"] = start_ours(plant, relay, "ours", args.peer, args.ptime)
        if args.today_peer:
            _, receivers["today"] = start_ours(plant, relay, "today", args.today_peer, args.ptime)
        _, receivers["baresip"] = start_baresip(plant, args.ptime)
        sound = voice_like(60)
        onset = int(np.argmax(np.abs(sound) > 500)) / RATE
        player = threading.Thread(target=feed, args=(plant, sound, [f"mouth_{n}" for n in calls], stop_event))
        player.start()
        clock = time.monotonic()

        def at(seconds):
            time.sleep(max(0, clock + seconds - time.monotonic()))
            return time.monotonic() - clock

        phases["clean"] = (at(0) + 20, at(40))
        relay.set(delay_ms=60, jitter_ms=60)
        phases["jitter"] = (at(40), at(60))
        relay.set()
        phases["after jitter"] = (at(60), at(90))
        for pid in receivers.values():
            os.kill(pid.pid, signal.SIGSTOP)
        time.sleep(0.5)
        for pid in receivers.values():
            os.kill(pid.pid, signal.SIGCONT)
        phases["after stall"] = (at(90), at(120))
        relay.set(loss=0.03)
        phases["loss 3 %"] = (at(120) + 5, at(180))
        relay.set(loss=0.10)
        phases["loss 10 %"] = (at(180) + 5, at(240))
        drift = args.drift_seconds
        relay.set(delay_ms=100)
        ramp.append((at(240), 100.0))
        begin = at(260)
        for second in range(drift + 1):
            delay = 100 - 90 * second / drift
            relay.set(delay_ms=delay)
            ramp.append((at(260 + second), delay))
        phases["drift +300 ppm"] = (begin, at(260 + drift))
        relay.set(delay_ms=10)
        at(270 + drift)
        begin = at(280 + drift)
        for second in range(drift + 1):
            delay = 10 + 90 * second / drift
            relay.set(delay_ms=delay)
            ramp.append((at(280 + drift + second), delay))
        phases["drift -300 ppm"] = (begin, at(280 + drift * 2))
        relay.set()
        at(290 + drift * 2)
        stop_event.set()
        player.join()
        for r in recorders.values():
            stop(r)
    finally:
        stop_event.set()
        plant.stop()
        relay.stop()

    report(work, calls, phases, ramp, onset, args)
    if args.keep:
        print(f"\nrecordings kept in {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)


def report(work, calls, phases_from_sound, ramp_from_sound, onset, args):
    """Phase times are from the start of the sound; each recording is aligned to it by where
    the sound's first syllable is heard in its mouth channel."""
    print(f"Conditions: Opus, {args.ptime} ms packets both ways, DTLS-SRTP, every media datagram "
          "through this script's relay on a private namespace's loopback (both directions), one "
          "PulseAudio server with null sinks; "
          f"load average {os.getloadavg()[0]:.1f}; drift phases {args.drift_seconds} s each.")
    print("Phase times (s from the start of the sound):",
          ", ".join(f"{k} {v[0]:.0f}-{v[1]:.0f}" for k, v in phases_from_sound.items()))
    rows = {}
    for name in calls:
        mouth, ear = read_probe(os.path.join(work, f"{name}.raw"))
        offset = int(np.argmax(np.abs(mouth) > 500)) / REC - onset
        phases = {k: (a + offset, b + offset) for k, (a, b) in phases_from_sound.items()}
        ramp = np.array([(t + offset, d) for t, d in ramp_from_sound])
        track = delay_track(mouth, ear)
        row = {}
        clean = delay_between(track, *phases["clean"])
        row["clean"] = np.median(clean) if clean.size else float("nan")
        j0, j1 = phases["jitter"]
        jitter = delay_between(track, j0 + 10, j1)
        row["jitter"] = np.median(jitter) if jitter.size else float("nan")
        a0, _ = phases["after jitter"]
        after = delay_between(track, a0 + 10, a0 + 12)
        row["after jitter +10 s"] = np.median(after) if after.size else float("nan")
        s0, _ = phases["after stall"]
        peak = delay_between(track, s0 - 1, s0 + 2)
        row["stall peak"] = peak.max() if peak.size else float("nan")
        after = delay_between(track, s0 + 10, s0 + 12)
        row["after stall +10 s"] = np.median(after) if after.size else float("nan")
        for loss in ("loss 3 %", "loss 10 %"):
            row[loss] = 100 * intact_share(mouth, ear, track, *phases[loss])
        for drift in ("drift +300 ppm", "drift -300 ppm"):
            d0, d1 = phases[drift]
            rows_drift = track[(track[:, 0] >= d0 + 5) & (track[:, 0] < d1) & (track[:, 2] > 0.5)]
            own = rows_drift[:, 1] - np.interp(rows_drift[:, 0], ramp[:, 0], ramp[:, 1])
            row[drift + " own delay"] = tuple(np.percentile(own, [5, 50, 95])) + (own.max(),) if own.size else None
            row[drift + " intact"] = 100 * intact_share(mouth, ear, track, d0 + 5, d1)
        rows[name] = row

    def ms(v):
        return "-" if v is None or np.isnan(v) else f"{v:.0f}"

    print("\n| receiver | clean | during jitter | 10 s after jitter | stall peak | 10 s after stall |")
    print("|---|---|---|---|---|---|")
    for name, r in rows.items():
        print(f"| {name} | {ms(r['clean'])} | {ms(r['jitter'])} | {ms(r['after jitter +10 s'])} | "
              f"{ms(r['stall peak'])} | {ms(r['after stall +10 s'])} |")
    print("\nMouth-to-ear in ms (medians of 1 s windows; the stall's peak is the largest from 1 s before its end to 2 s after).")
    print("\n| receiver | intact at 3 % loss | intact at 10 % loss |")
    print("|---|---|---|")
    for name, r in rows.items():
        print(f"| {name} | {r['loss 3 %']:.1f} % | {r['loss 10 %']:.1f} % |")
    print("\n| receiver | drift | own delay 5th / 50th / 95th percentile, largest (ms) | intact |")
    print("|---|---|---|---|")
    for name, r in rows.items():
        for drift in ("drift +300 ppm", "drift -300 ppm"):
            own = r[drift + " own delay"]
            text = "-" if own is None else " / ".join(f"{v:.0f}" for v in own)
            print(f"| {name} | {drift.split(' ', 1)[1]} | {text} | {r[drift + ' intact']:.1f} % |")


if __name__ == "__main__":
    sys.exit(main())
