"""Echo of the agent's room, double talk and CPU per call end: ours beside baresip.

Run by bench/echo/run inside a network namespace of its own (root). One after the other, each on
a fresh PulseAudio server of its own, a customer calls an agent (Opus, DTLS-SRTP, the same packet
time for all, through the relay of bench/netcall without impairment), each end a process of its
own with its one call, as an agent's app runs (--runs: that many fresh processes per contender,
one after the other, every run printed):

  ours       both ends on the media engine of our own (bench's netcall_peer)
  today      the same, netcall_peer built from an earlier commit (--today-peer)
  webrtcbin  both ends on webrtcbin (netcall_peer with QV_MEDIA_ENGINE=webrtcbin)
  baresip    both ends baresip; the agent's devices are PulseAudio's WebRTC canceller
             (module-echo-cancel aec_method=webrtc) in front of the same room

The agent's room: what its speaker plays reaches its microphone through module-loopback 50 ms
later at -6 dB (laptop speakers and a built-in microphone), with the agent's own voice. Every
device is a null sink (the microphones remap sources of two of them), each recorded from its
monitor by a parec of its own: the customer's mouth, the customer's ear, the agent's ear, the
agent's microphone, the agent's mouth. The customer says hello as the call connects (its sound
starts as the agent's call streams open: a fresh process's devices, whose streams' report of
their delay has not settled yet), talks alone, then both talk, then the agent alone:

  echo return loss  the customer's voice at its mouth over what comes back to its ear, while
                    the customer talks alone (after 10 s: the cancellers have converged); and
                    over its first second and first 5 s that reached the agent (what the
                    cancellers hear first), a round trip later at the ear
  double talk       of each voice's 5 ms pieces, the share that reaches the other end intact
                    (normalised correlation 0.9 or more near the lag of the moment, as
                    bench/netcall), and its level, both while both talk and while it talks alone
  CPU               of the agent's process over the call (baresip's canceller runs in the sound
                    server: the server's CPU is printed beside it, for every contender)
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netcall"))
import netcall as nc  # noqa: E402  the sound, the relay, the analysis of bench/netcall

CHANNELS = ["customer_mouth", "customer_ear", "agent_ear", "agent_mic", "agent_mouth"]
CUSTOMER_UNTIL, AGENT_FROM, END = 40, 25, 50  # the timeline of the sounds (s)
ECHO = (10, 25)  # the customer alone, converged
DOUBLE = (27, 40)
AGENT_ALONE = (43, 50)
CUSTOMER_ALONE = (5, 25)
# where the customer's voice starts in its sound (its leading silence)
ONSET_S = int(np.argmax(np.abs(nc.voice_like(1, seed=7)) > 500)) / nc.RATE


class Room(nc.Plant):
    """The sound server of one contender, with the agent's room in it."""

    def __init__(self, work, canceller, room_ms=50):
        super().__init__(work, [])
        self.canceller = canceller
        self.room_ms = room_ms
        self.server = None

    def start_sound(self):
        lines = ["load-module module-null-sink sink_name=quiet rate=48000 channels=1"]
        for name in CHANNELS:
            if name != "agent_mic":
                lines.append(f"load-module module-null-sink sink_name={name} rate=48000 channels=1")
        # the agent's room: its speaker heard again by its microphone, with its own voice
        lines += ["load-module module-null-sink sink_name=room rate=48000 channels=1",
                  "load-module module-remap-source source_name=agent_mic master=room.monitor channels=1",
                  "load-module module-remap-source source_name=customer_mic master=customer_mouth.monitor "
                  "channels=1",
                  f"load-module module-loopback source=agent_ear.monitor sink=room latency_msec={self.room_ms} "
                  "source_dont_move=true sink_dont_move=true"]
        if self.canceller:
            lines.append("load-module module-echo-cancel aec_method=webrtc source_master=agent_mic "
                         "sink_master=agent_ear source_name=agent_ec_mic sink_name=agent_ec_speaker "
                         "rate=48000 channels=1")
        # no real-time scheduling: as root the server would get it, and the loopback's and the
        # filters' work in one wake-up could pass its CPU-time limit, which kills it
        self.server = nc.start_sound_server(self, lines, realtime=False, loopback_volume="-6dB")


def start_ours(room, relay, peer, ptime, engine):
    """The customer offers, the agent answers; the SDPs through files and the relay."""
    path = lambda f: os.path.join(room.work, f)
    env = dict(room.env, QV_MEDIA_ENGINE=engine)
    agent = room.spawn([peer, "answer", path("answer.raw"), path("offer.sdp"), "agent_mic", "agent_ear",
                        str(ptime)], "agent.log", env=env)
    # the customer end sends its microphone as it is, as baresip's customer does: its noise
    # suppression and gain control would reshape the customer's voice before the agent's room
    customer = room.spawn([peer, "offer", path("offer.raw"), path("answer.sdp"), "customer_mouth.monitor",
                           "customer_ear", str(ptime)], "customer.log",
                          env=dict(env, QV_MEDIA_VOICE_PROCESSING="0"))
    nc.carry_sdps(room.work, relay)
    return agent, customer


def start_baresip(room, ptime):
    """The customer dials the agent, which answers by itself."""
    agent_env = dict(room.env, PULSE_SOURCE="agent_ec_mic", PULSE_SINK="agent_ec_speaker")
    customer_env = dict(room.env, PULSE_SOURCE="customer_mic", PULSE_SINK="customer_ear")
    agent = room.spawn(["baresip", "-n", "127.0.0.1", "-f", nc.baresip_folder(room, "receiver", 5092, ptime)],
                       "agent.log", env=agent_env, stdin=subprocess.PIPE)
    time.sleep(1)
    customer = room.spawn(["baresip", "-n", "127.0.0.1", "-f", nc.baresip_folder(room, "sender", 5090, ptime),
                           "-e", "/dial sip:receiver@127.0.0.1:5094"], "customer.log", env=customer_env,
                          stdin=subprocess.PIPE)
    return agent, customer


def run_contender(name, args, work, relay, run=1):
    folder = os.path.join(work, f"{name}-{run}")
    os.makedirs(folder)
    room = Room(folder, canceller=name == "baresip", room_ms=args.room_ms)
    stop_event = threading.Event()
    # (made before the call: on a loaded machine it takes a second or two)
    customer = nc.voice_like(END, seed=7)
    customer[int(CUSTOMER_UNTIL * nc.RATE):] = 0
    agent_voice = nc.voice_like(END, seed=11)
    agent_voice[:int(AGENT_FROM * nc.RATE)] = 0
    onset = int(np.argmax(np.abs(customer) > 500)) / nc.RATE
    try:
        room.start_sound()
        monitors = {name: "room.monitor" if name == "agent_mic" else f"{name}.monitor" for name in CHANNELS}
        recorders = [room.spawn(["parec", f"--device={monitors[name]}", f"--rate={nc.REC}", "--channels=1",
                                 "--format=s16le", "--raw", "--latency-msec=20",
                                 os.path.join(folder, f"{name}.raw")], f"rec-{name}.log") for name in CHANNELS]
        if name == "baresip":
            agent, _ = start_baresip(room, args.ptime)
        else:
            peer = args.today_peer if name == "today" else args.peer
            agent, _ = start_ours(room, relay, peer, args.ptime, "webrtcbin" if name == "webrtcbin" else "native")
        # A customer says hello as the call connects: the agent's devices are fresh then (a fresh
        # process's first call opens them as it is answered), and what their streams report of
        # their delay has not settled yet.
        # (its microphone's stream is the sign, looked for often: the hello follows it closely)
        if not nc.wait_for_streams(room, agent.pid, ["source-outputs"], every=0.02):
            raise RuntimeError(f"{name}: the agent's call streams did not open")
        time.sleep(args.talk_after)
        players = [threading.Thread(target=nc.feed, args=(room, customer, ["customer_mouth"], stop_event)),
                   threading.Thread(target=nc.feed, args=(room, agent_voice, ["agent_mouth", "room"], stop_event))]
        cpu_before = (nc.cpu_seconds(agent.pid), nc.cpu_seconds(room.server.pid), time.monotonic())
        playout_before = playout_of(os.path.join(folder, "agent.log"))
        for p in players:
            p.start()
        time.sleep(END + 1)
        cpu_after = (nc.cpu_seconds(agent.pid), nc.cpu_seconds(room.server.pid), time.monotonic())
        stop_event.set()
        for p in players:
            p.join()
        for recorder in recorders:
            nc.stop(recorder)
    finally:
        stop_event.set()
        room.stop()
    seconds = cpu_after[2] - cpu_before[2]
    figures = analyse(folder, onset)
    figures["agent CPU"] = 100 * (cpu_after[0] - cpu_before[0]) / seconds
    figures["server CPU"] = 100 * (cpu_after[1] - cpu_before[1]) / seconds
    figures["load average"] = os.getloadavg()[0]
    if playout_before is not None:
        after = playout_of(os.path.join(folder, "agent.log")) or {}
        minutes = seconds / 60
        moved = lambda c: c.get("shortened", 0) + c.get("lengthened", 0)
        figures["agent's playout: underruns a minute"] = (after.get("underruns", 0) - playout_before.get(
            "underruns", 0)) / minutes
        figures["agent's playout: concealed frames a minute"] = (after.get("concealed", 0) - playout_before.get(
            "concealed", 0)) / minutes
        figures["agent's playout: audio taken out or put in (ms a minute)"] = (
            moved(after) - moved(playout_before)) / 48 / minutes
    return figures


def playout_of(log):
    """What the agent's playout did so far, as the engine of our own prints it every second
    (None for the others)."""
    try:
        lines = [l for l in open(log, errors="replace") if l.startswith("playout:")]
    except OSError:
        return None
    if not lines:
        return None
    words = lines[-1].split()
    return {words[i]: int(words[i + 1]) for i in range(1, len(words) - 1, 2)}


def level_db(x):
    return 10 * np.log10(max(np.mean(x ** 2), 1e-9) / 32768.0 ** 2)


def round_trip_s(legs):
    """From the customer's mouth to its ear through the agent's room: the sum of the legs'
    medians of lag (each a delay_track between the two recordings that carry it)."""
    lags = [np.median(t[t[:, 2] > 0.5][:, 1]) if t.size and np.any(t[:, 2] > 0.5) else np.nan for t in legs]
    if np.isnan(lags).any():
        return 0.3  # a usual round trip here, when a leg was not measured
    return sum(lags) / 1000


def analyse(folder, onset):
    """Every device was recorded by a parec of its own, all started together: the recordings are
    aligned to within their start-up, which the lag search of the analysis takes up (both ways)."""
    ch = {name: np.fromfile(os.path.join(folder, f"{name}.raw"), dtype=np.int16).astype(np.float64)
          for name in CHANNELS}
    size = min(x.size for x in ch.values())
    ch = {name: x[:size] for name, x in ch.items()}
    offset = int(np.argmax(np.abs(ch["customer_mouth"]) > 500)) / nc.REC - onset
    window = lambda x, span: x[int((span[0] + offset) * nc.REC):int((span[1] + offset) * nc.REC)]
    shifted = lambda span: (span[0] + offset, span[1] + offset)
    f = {}
    mouth = window(ch["customer_mouth"], ECHO)
    f["echo at the microphone (dB below the customer's voice)"] = level_db(mouth) - level_db(
        window(ch["agent_mic"], ECHO))
    f["echo return loss (dB)"] = level_db(mouth) - level_db(window(ch["customer_ear"], ECHO))

    # Each voice at the far ear: the lag of the moment is searched both ways, up to 3 s (the
    # recorders start one after the other and, on a loaded machine, hundreds of ms apart, so
    # that the ear's recording may run ahead of the mouth's; the agent's mouth and its room
    # are two players, whose buffers differ too): the ear is read 3 s later than it was
    # recorded, and the lags found are 3 s longer than they are.
    lead = np.zeros(int(3.0 * nc.REC))
    tracks = {}
    for said, heard, who in (("customer_mouth", "agent_ear", "customer's voice intact at the agent"),
                             ("agent_mouth", "customer_ear", "agent's voice intact at the customer")):
        ear, mouth = np.concatenate([lead, ch[heard]]), np.concatenate([ch[said], lead])
        track = nc.delay_track(mouth, ear, most=6.0)
        alone = CUSTOMER_ALONE if said == "customer_mouth" else AGENT_ALONE
        f[f"{who}, alone (%)"] = 100 * nc.intact_share(mouth, ear, track, *shifted(alone))
        f[f"{who}, double talk (%)"] = 100 * nc.intact_share(mouth, ear, track, *shifted(DOUBLE))
        tracks[said] = track - np.array([0.0, 3000.0, 0.0]) if track.size else track
    # The first seconds of the customer's voice, before any canceller has heard it: its echo
    # comes back a round trip later: to the agent's ear, through the room to its microphone,
    # back to the customer's ear. Each leg is measured between the two recordings that carry it,
    # so that the recorders' start-up offsets cancel out along the way (the agent's mouth and
    # its room are two players whose buffers differ by up to a second or more: the agent's
    # voice from its mouth to the customer's ear put the echo's first second seconds late).
    legs = [tracks["customer_mouth"]]
    for said, heard in (("agent_ear", "agent_mic"), ("agent_mic", "customer_ear")):
        track = nc.delay_track(np.concatenate([ch[said], lead]), np.concatenate([lead, ch[heard]]), most=6.0)
        legs.append(track - np.array([0.0, 3000.0, 0.0]) if track.size else track)
    round_trip = round_trip_s(legs)
    f["round trip of the echo (ms)"] = 1000 * round_trip
    # the worst second of the customer alone (a burst of echo hides in the mean of 15 s): each
    # second of its voice against what came back of it a round trip later, while the agent is
    # still silent at the customer's ear
    seconds = [t for t in range(*ECHO) if t + round_trip + 1 <= AGENT_FROM]
    f["echo return loss, worst second of it (dB)"] = min(
        level_db(window(ch["customer_mouth"], (t, t + 1)))
        - level_db(window(ch["customer_ear"], (t + round_trip, t + round_trip + 1))) for t in seconds)
    # The customer's first second is the first that reached the agent: a customer who talks as
    # the call connects may say something before its audio flows, which no canceller hears.
    heard = int(np.argmax(np.abs(ch["agent_ear"]) > 500)) / nc.REC - offset
    good = tracks["customer_mouth"]
    good = good[good[:, 2] > 0.5] if good.size else good
    to_agent = np.median(good[:, 1]) / 1000 if good.size else 0.0
    first = max(onset, heard - to_agent)
    f["customer's first sound lost before the call's audio flowed (ms)"] = 1000 * (first - onset)
    for span, name in ((1, "first second"), (5, "first 5 s")):
        said = (first, first + span)
        echoed = (first + round_trip, first + round_trip + span)
        f[f"echo return loss, {name} of the customer's voice (dB)"] = level_db(window(ch["customer_mouth"], said)) \
            - level_db(window(ch["customer_ear"], echoed))
    alone = level_db(window(ch["customer_ear"], AGENT_ALONE)) - level_db(window(ch["agent_mouth"], AGENT_ALONE))
    double = level_db(window(ch["customer_ear"], DOUBLE)) - level_db(window(ch["agent_mouth"], DOUBLE))
    f["agent's voice level at the customer, double talk against alone (dB)"] = double - alone
    return f


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--analyse", help="only analyse the recordings kept in this folder (no CPU figures)")
    parser.add_argument("--peer", required=True, help="netcall_peer of this build")
    parser.add_argument("--ptime", type=int, default=20)
    parser.add_argument("--only", default="ours,webrtcbin,baresip")
    parser.add_argument("--keep", action="store_true", help="keep the recordings")
    parser.add_argument("--talk-after", type=float, default=0.0,
                        help="the customer's sound starts this long after the agent's call streams open (s)")
    parser.add_argument("--runs", type=int, default=1, help="fresh processes per contender, interleaved")
    parser.add_argument("--room-ms", type=int, default=50, help="the agent's room: its speaker heard again this much "
                        "later (module-loopback's latency; the streams report none of it)")
    parser.add_argument("--today-peer", help="netcall_peer built from an earlier commit: contender 'today' "
                        "(the engine of our own as that build has it)")
    args = parser.parse_args()
    if args.analyse:
        customer = nc.voice_like(END, seed=7)
        onset = int(np.argmax(np.abs(customer) > 500)) / nc.RATE
        for folder in sorted(os.listdir(args.analyse)):
            if folder.split("-")[0] in args.only.split(","):
                print(f"| {folder} |", " | ".join(f"{k}: {v:.1f}" for k, v in
                                                analyse(os.path.join(args.analyse, folder), onset).items()))
        return
    nc.sh("ip link set lo up")
    names = args.only.split(",")
    if args.today_peer and "today" not in names:
        names.insert(1, "today")
    work = tempfile.mkdtemp(prefix="echo-")
    results = {}  # (name, run) -> figures
    relay = nc.Relay()
    first = "echo return loss, first second of the customer's voice (dB)"
    first_five = "echo return loss, first 5 s of the customer's voice (dB)"
    try:
        for run in range(1, args.runs + 1):
            for name in names:
                figures = run_contender(name, args, work, relay, run)
                results[(name, run)] = figures
                print(f"{name} run {run}: first second {figures[first]:.1f} dB, first 5 s "
                      f"{figures[first_five]:.1f} dB, "
                      f"{ECHO[0]}-{ECHO[1]} s {figures['echo return loss (dB)']:.1f} dB; agent "
                      f"{figures['agent CPU']:.1f} % + server {figures['server CPU']:.1f} % of a core; "
                      f"load {figures['load average']:.1f}", flush=True)
    finally:
        relay.stop()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print(f"\nConditions: Opus, {args.ptime} ms packets both ways, DTLS-SRTP over a private namespace's "
          "loopback; each run a fresh agent process with one call end (the customer's end in another "
          "process) on a fresh PulseAudio server (null sinks, 48 kHz mono; the agent's microphone a "
          "remapped source, not a sink's monitor); the agent's speaker back into its microphone through "
          f"module-loopback, {args.room_ms} ms at -6 dB; the customer starts talking as the agent's call streams open "
          f"(+{args.talk_after:.1f} s, its first sound {ONSET_S:.2f} s into the sound); voice-like test sound "
          f"(bench/netcall), customer alone {ECHO[0]}-{ECHO[1]} s measured, both {DOUBLE[0]}-{DOUBLE[1]} s, "
          f"agent alone {AGENT_ALONE[0]}-{AGENT_ALONE[1]} s; baresip's agent on module-echo-cancel "
          f"aec_method=webrtc; {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at the end.")
    columns = [(name, run) for name in names for run in range(1, args.runs + 1)]
    metrics = []
    for figures in results.values():
        metrics += [k for k in figures if k not in metrics]
    print("\n| figure | " + " | ".join(f"{name} {run}" for name, run in columns) + " |")
    print("|---" * (len(columns) + 1) + "|")
    for metric in metrics:
        cells = []
        for column in columns:
            v = results.get(column, {}).get(metric)
            cells.append("-" if v is None or np.isnan(v) else f"{v:.1f}")
        print(f"| {metric} | " + " | ".join(cells) + " |")
    print()
    for name in names:
        values = [results[(name, run)][first] for run in range(1, args.runs + 1) if (name, run) in results]
        below = sum(v < 45 for v in values)
        print(f"{name}, first second of the customer's voice, every run: "
              + ", ".join(f"{v:.1f}" for v in values) + f" dB ({below} of {len(values)} below 45 dB)")
    if args.keep:
        print(f"\nrecordings kept in {work}")


if __name__ == "__main__":
    sys.exit(main())
