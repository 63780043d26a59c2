"""CPU of one call end as an agent's app runs it: the agent's end alone in its process, the far
end in another process on a sound server of its own, the agent's microphone a source that is
not a sink's monitor (its echo canceller works as it does with a real microphone), the agent's
speaker heard again by that microphone (the room: 50 ms later at -6 dB), the far end talking.

Used by bench/peers/harness.py. Contenders, each at the same packet time:

  ours             the engine of our own, one call end (bench's netcall_peer, the app's media
                   engine and session), the microphone's processing on as the app ships
  ours, off        the same with the processing off (QV_MEDIA_VOICE_PROCESSING=0)
  baresip          baresip with one auto-answered call, straight on the microphone and speaker
  baresip + EC     the same behind PulseAudio's WebRTC canceller (module-echo-cancel
                   aec_method=webrtc), which runs in the sound server

Every measurement starts the agent's sound server afresh. Counted: the agent process's CPU and
its sound server's, over `seconds` after `settle` seconds of the call's audio; the far end and
its server are not counted. The room's own loopback runs in the agent's sound server for every
contender alike; it is measured alone in the same round (the server with the room and no
client) and printed beside, so that the server's share can be read without it.
"""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netcall"))
import netcall as nc  # noqa: E402  the test sound, the relay, baresip's configuration

CONTENDERS = ["ours", "ours, off", "baresip", "baresip + EC"]


class Sound(nc.Plant):
    """A private PulseAudio server with the devices of one side of the call."""

    def __init__(self, work, lines):
        os.makedirs(work, exist_ok=True)
        super().__init__(work, [])
        self.env.pop("PULSE_SERVER", None)
        self.lines = lines
        self.server = None

    def start_sound(self):
        # no real-time scheduling: as root the server would get it, and a wake-up that does the
        # room's and a canceller's work could pass its CPU-time limit, which kills it
        self.server = nc.start_sound_server(self, self.lines, realtime=False, loopback_volume="-6dB")


def agent_room(canceller):
    lines = ["load-module module-null-sink sink_name=speaker rate=48000 channels=1",
             "load-module module-null-sink sink_name=room rate=48000 channels=1",
             # the microphone hears the room: a source of its own, not a sink's monitor
             "load-module module-remap-source source_name=microphone master=room.monitor channels=1",
             "load-module module-loopback source=speaker.monitor sink=room latency_msec=50 "
             "source_dont_move=true sink_dont_move=true"]
    if canceller:
        lines.append("load-module module-echo-cancel aec_method=webrtc source_master=microphone "
                     "sink_master=speaker source_name=ec_microphone sink_name=ec_speaker rate=48000 channels=1")
    return lines


FAR_ROOM = ["load-module module-null-sink sink_name=mouth rate=48000 channels=1",
            "load-module module-null-sink sink_name=ear rate=48000 channels=1",
            "load-module module-remap-source source_name=far_microphone master=mouth.monitor channels=1"]


def baresip_folder(sound, role, port, ptime):
    """bench/netcall's baresip, with Opus as baresip ships it: no in-band FEC (bench/netcall turns
    it on for receivers under loss; ours sends none on a clean network either, and FEC costs the
    encoder about three times its work)."""
    folder = nc.baresip_folder(sound, role, port, ptime)
    config = os.path.join(folder, "config")
    with open(config) as f:
        lines = [line for line in f.read().splitlines()
                 if not line.startswith(("opus_inbandfec", "opus_packet_loss", "# FEC"))]
    with open(config, "w") as f:
        f.write("\n".join(lines) + "\n")
    return folder


def measure(contender, ptime, peer, work, relay, seconds=15, settle=3, probe=None):
    """{"process": % of a core, "server": % of a core, "load": load average} for one contender;
    `probe(sound, agent, seconds)`, if given, runs in place of the count (a profiler, say)."""
    os.makedirs(work)
    agent_sound = Sound(os.path.join(work, "agent"), agent_room(contender == "baresip + EC"))
    far_sound = Sound(os.path.join(work, "far"), FAR_ROOM)
    stop_event = threading.Event()
    talker = None
    try:
        agent_sound.start_sound()
        far_sound.start_sound()
        if contender.startswith("ours"):
            path = lambda f: os.path.join(work, f)
            processing = "0" if contender == "ours, off" else "1"
            agent = agent_sound.spawn([peer, "answer", path("answer.raw"), path("offer.sdp"), "microphone", "speaker",
                                       str(ptime)], "agent.log",
                                      env=dict(agent_sound.env, QV_MEDIA_VOICE_PROCESSING=processing))
            # the far end sends its microphone as it is (a customer's phone)
            far_sound.spawn([peer, "offer", path("offer.raw"), path("answer.sdp"), "far_microphone", "ear", str(ptime)],
                            "far.log", env=dict(far_sound.env, QV_MEDIA_VOICE_PROCESSING="0"))
            nc.carry_sdps(work, relay)
        else:
            canceller = contender == "baresip + EC"
            agent_env = dict(agent_sound.env, PULSE_SOURCE="ec_microphone" if canceller else "microphone",
                             PULSE_SINK="ec_speaker" if canceller else "speaker")
            agent = agent_sound.spawn(["baresip", "-n", "127.0.0.1", "-f",
                                       baresip_folder(agent_sound, "receiver", 5092, ptime)], "agent.log",
                                      env=agent_env, stdin=subprocess.PIPE)
            time.sleep(1)
            far_sound.spawn(["baresip", "-n", "127.0.0.1", "-f", baresip_folder(far_sound, "sender", 5090, ptime),
                             "-e", "/dial sip:receiver@127.0.0.1:5094"], "far.log",
                            env=dict(far_sound.env, PULSE_SOURCE="far_microphone", PULSE_SINK="ear"),
                            stdin=subprocess.PIPE)
        # its call is up once it both plays into and records from its sound server
        if not nc.wait_for_streams(agent_sound, agent.pid, ["source-outputs", "sink-inputs"], every=0.1):
            raise RuntimeError(f"{contender}: the agent's call did not come up")
        # the far end talks, with its pauses, for as long as the measurement runs
        voice = nc.voice_like(settle + seconds + 5, seed=7)
        talker = threading.Thread(target=nc.feed, args=(far_sound, voice, ["mouth"], stop_event))
        talker.start()
        time.sleep(settle)
        if probe:
            return probe(agent_sound, agent, seconds)
        before = (nc.cpu_seconds(agent.pid), nc.cpu_seconds(agent_sound.server.pid), time.monotonic())
        time.sleep(seconds)
        after = (nc.cpu_seconds(agent.pid), nc.cpu_seconds(agent_sound.server.pid), time.monotonic())
        if agent.poll() is not None:
            raise RuntimeError(f"{contender}: the agent's process ended during the measurement")
        elapsed = after[2] - before[2]
        return {"process": 100 * (after[0] - before[0]) / elapsed, "server": 100 * (after[1] - before[1]) / elapsed,
                "load": os.getloadavg()[0]}
    finally:
        stop_event.set()
        if talker:
            talker.join()
        far_sound.stop()
        agent_sound.stop()


def room_alone(work, seconds=15):
    """% of a core the agent's sound server takes with the room's loopback and no client."""
    os.makedirs(work)
    sound = Sound(work, agent_room(False))
    try:
        sound.start_sound()
        time.sleep(2)
        before = (nc.cpu_seconds(sound.server.pid), time.monotonic())
        time.sleep(seconds)
        after = (nc.cpu_seconds(sound.server.pid), time.monotonic())
        return 100 * (after[0] - before[0]) / (after[1] - before[1])
    finally:
        sound.stop()
