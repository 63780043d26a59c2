#!/usr/bin/env python3
"""Runs the page benchmark's scenarios several times, taking turns, and prints min / median / max.

Each run is one process of build/bench/pages/telvano_pagebench under the X server given in
DISPLAY (bench/pages/run starts a private Xvfb); the program starts its own local service and
null-sink sound server. Figures are read from its "figure NAME VALUE" lines.

With --before PROGRAM (a copy of the benchmark built before a change), each run of a scenario
is taken with both programs in turn, the one that goes first alternating from run to run, and
both are reported side by side, with the load average at the start of every run.
--renderer opengl draws with OpenGL (through Mesa's llvmpipe under Xvfb, as programs that use
OpenGL draw there) instead of the software renderer the app picks without a GPU.
"""

import argparse
import os
import statistics
import subprocess
import sys

# scenario name -> arguments; "chat-empty" is the baseline of the chat's memory.
SCENARIOS = {
    "main": ["main"],
    "call": ["call"],
    "held": ["held"],
    "idle": ["idle"],
    "offline": ["offline"],
    "dialogues": ["dialogues", "--dialogues", "5000"],
    "chat": ["chat", "--messages", "10000"],
    "chat-empty": ["chat", "--messages", "0"],
    "emoji": ["emoji"],
    "hostile": ["hostile"],
    "sounds": ["sounds", "--cycles", "200"],
    # Qt Quick's own floor under the same renderer, by a program that links Qt alone.
    "floor-window": ["window"],
    "floor-form": ["form"],
}
FLOOR_PROGRAM = "telvano_pagefloor"

# figure -> (what it is, aim); shown in this order
FIGURES = [
    ("sign_in_rss_mb", "RSS at the sign-in page (MB)", "< 90"),
    ("sign_in_pss_mb", "PSS at the sign-in page (MB)", ""),
    ("form_rss_mb", "RSS of a bare Material sign-in form, Qt alone (MB)", ""),
    ("window_rss_mb", "RSS of a bare Qt Quick window, Qt alone (MB)", ""),
    ("main_rss_mb", "RSS signed in, main page settled (MB)", "< 100"),
    ("main_pss_mb", "PSS signed in, main page settled (MB)", ""),
    ("main_first_frame_ms", "main page first frame after sign-in (ms)", "< 150"),
    ("call_page_first_open_ms", "call page open from the call bar, first time (ms)", "< 100"),
    ("call_page_open_median_ms", "call page open from the call bar, again (ms)", "< 100"),
    ("held_idle_cpu_percent", "five held calls, call page open: idle CPU (% of a core)", "< 1"),
    ("held_idle_frames_per_s", "five held calls: frames drawn per second", ""),
    ("online_idle_cpu_percent", "signed in, line up, online: idle CPU (% of a core)", ""),
    ("online_idle_frames_per_s", "signed in, line up, online: frames drawn per second", ""),
    ("offline_idle_cpu_percent", "signed in, line up, internet check failing: idle CPU (% of a core)", ""),
    ("offline_idle_frames_per_s", "signed in, line up, internet check failing: frames drawn per second", ""),
    ("dialogues_first_frame_ms", "5,000 dialogues: list tab to first frame (ms)", ""),
    ("dialogues_scroll_frames", "5,000 dialogues: frames scrolling end to end and back", ""),
    ("dialogues_scroll_frame_median_ms", "5,000 dialogues: scroll frame, median (ms)", ""),
    ("dialogues_scroll_frame_max_ms", "5,000 dialogues: scroll frame, max (ms)", "<= 32"),
    ("dialogues_scroll_frames_over_32ms", "5,000 dialogues: scroll frames over 32 ms", "0"),
    ("chat_page_first_frame_ms", "10,000-message chat: tap to the page's first frame (ms)", "< 150"),
    ("chat_messages_first_frame_ms", "10,000-message chat: tap to the first frame with messages (ms)", "< 150"),
    ("chat_rss_mb", "10,000-message chat open: RSS (MB)", ""),
    ("chat_pss_mb", "10,000-message chat open: PSS (MB)", ""),
    ("empty_chat_page_first_frame_ms", "empty chat: tap to the page's first frame (ms)", "< 150"),
    ("chat_above_empty_rss_mb", "10,000-message chat: RSS above the empty chat, medians (MB)", "< 60"),
    ("chat_above_empty_pss_mb", "10,000-message chat: PSS above the empty chat, medians (MB)", "< 60"),
    ("chat_scroll_frames", "10,000-message chat: frames scrolling end to end and back", ""),
    ("chat_scroll_frame_median_ms", "10,000-message chat: scroll frame, median (ms)", ""),
    ("chat_scroll_frame_p99_ms", "10,000-message chat: scroll frame, 99th percentile (ms)", ""),
    ("chat_scroll_frame_max_ms", "10,000-message chat: scroll frame, max (ms)", "<= 32"),
    ("chat_scroll_frames_over_32ms", "10,000-message chat: scroll frames over 32 ms", "0"),
    ("emoji_panel_open_ms", "emoji picker: open (ms)", ""),
] + [
    (f"hostile_{kind}_{figure}", f"a message of 100 KB, {what}, in an open chat: {label}", aim)
    for kind, what in (("word", "one word"), ("breaks", "50,000 line breaks"), ("links", "17,000 links"),
                       ("prose", "prose"))
    for figure, label, aim in (("arrival_ms", "arrival to its first frame (ms)", "< 50"),
                               ("arrival_stall_ms", "longest stall while it arrives (ms)", "< 50"),
                               ("scroll_frame_max_ms", "scroll frame past it, max (ms)", "< 50"),
                               ("scroll_stall_ms", "longest stall while scrolling past it (ms)", "< 50"))
] + [
    ("hostile_list_first_frame_ms", "32 dialogues whose last messages are those texts: list tab to first frame (ms)", ""),
    ("hostile_list_rows_in_first_frame", "... rows made for that frame", ""),
    ("hostile_list_row_ms", "... first frame per row made (ms)", ""),
    ("hostile_list_scroll_frame_max_ms", "... scroll frame, max (ms)", "<= 32"),
    ("hostile_list_scroll_stall_ms", "... longest stall while scrolling (ms)", ""),
] + [
    ("emoji_key_median_ms", "emoji search: keystroke to the filtered grid, median (ms)", ""),
    ("emoji_key_max_ms", "emoji search: keystroke to the filtered grid, max (ms)", ""),
    ("sounds_frame_gap_max_ms", "200 calls taken and 200 made with their sounds: longest frame gap (ms)", "<= 50"),
    ("sounds_frame_gaps_over_50ms", "... frame gaps over 50 ms", "0"),
    ("sounds_frame_gap_p99_ms", "... frame gap, 99th percentile (ms)", ""),
    ("sounds_ringtone_gone_median_ms", "... answer to the ringtone's stream gone, median (ms, polled every 10 ms)", ""),
    ("sounds_ringtone_gone_max_ms", "... answer to the ringtone's stream gone, max (ms)", ""),
]


def run_once(program, arguments, idle_seconds, log, renderer="app", warm_up=False):
    args = [program] + arguments
    if arguments[0] in ("held", "idle", "offline"):
        args += ["--idle-seconds", str(idle_seconds)]
    # Each run has a fresh home folder: GStreamer's plugin registry is kept outside it, as a
    # home that has run the app before keeps it (a scan costs about a second). The debug log
    # is not printed, as in the installed app.
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8", GST_REGISTRY=registry(program),
               QT_LOGGING_RULES="qv.*=false")
    # The registry the warm-up run wrote is taken as it stands. A home that has run the app
    # finds it current, but each run here has a fresh home, and the plugins whose features
    # depend on folders under the home (LADSPA, LV2, frei0r, libvisual) looked changed every
    # time: a plugin scanner then ran beside the main page's first frame in every run.
    if not warm_up:
        env["GST_REGISTRY_UPDATE"] = "no"
    if renderer == "opengl":
        env["QSG_RHI_BACKEND"] = "opengl"
    elif os.path.basename(program) == FLOOR_PROGRAM:
        # Like for like: the app picks the software renderer where OpenGL would be llvmpipe.
        env["QT_QUICK_BACKEND"] = "software"
    done = subprocess.run(args, env=env, capture_output=True, text=True, timeout=3600)
    log.write(f"$ {' '.join(args)} (load average {os.getloadavg()[0]:.1f})\n{done.stdout}{done.stderr}\n")
    figures = {}
    for line in done.stdout.splitlines():
        if line.startswith("conditions: "):
            print(f"{' '.join(arguments)}: {line}", file=sys.stderr, flush=True)
        parts = line.split()
        if len(parts) == 3 and parts[0] == "figure":
            figures[parts[1]] = float(parts[2])
    if done.returncode != 0:
        sys.stderr.write(f"{' '.join(arguments)}: exit {done.returncode}: {done.stderr.strip()[-400:]}\n")
    return figures


def registry(program):
    return os.path.join(os.path.dirname(program), "gst-registry.bin")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--before", help="the benchmark built before the change, run in turns with --program")
    parser.add_argument("--renderer", choices=("app", "opengl"), default="app")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", default=",".join(SCENARIOS))
    parser.add_argument("--idle-seconds", type=int, default=30)
    parser.add_argument("--log", default="/tmp/telvano-pagebench.log")
    options = parser.parse_args()
    chosen = [s for s in options.only.split(",") if s]
    for name in chosen:
        if name not in SCENARIOS:
            parser.error(f"unknown scenario {name}")
    programs = {"now": options.program}
    floor_program = os.path.join(os.path.dirname(options.program), FLOOR_PROGRAM)
    if options.before:
        programs["before"] = options.before
    results = {label: {} for label in programs}
    loads = {label: [] for label in programs}
    with open(options.log, "w") as log:
        # A first run of each program that fills the plugin registry and the disk caches, not counted.
        for program in programs.values():
            run_once(program, SCENARIOS["main"], options.idle_seconds, log, options.renderer, warm_up=True)
        for run in range(options.runs):
            order = list(programs.items())
            if run % 2:
                order.reverse()
            for name in chosen:
                # The floor does not change with the app: it runs once a round, beside "now".
                floor = name.startswith("floor-")
                for label, program in order if not floor else [("now", floor_program)]:
                    load = os.getloadavg()[0]
                    loads[label].append(load)
                    figures = run_once(program, SCENARIOS[name], options.idle_seconds, log, options.renderer)
                    for key, value in figures.items():
                        if key == "software_renderer":
                            continue
                        if name == "chat-empty":
                            key = "empty_" + key
                        results[label].setdefault(key, []).append(value)
                    shown = " ".join(f"{k}={v:g}" for k, v in figures.items() if k.endswith(("_ms", "_mb", "32ms")))
                    print(f"run {run + 1}/{options.runs} {name} {label} load {load:.1f}: {shown}",
                          file=sys.stderr, flush=True)
    for label in programs:
        # PSS moves with whatever else maps the same libraries; RSS is the steadier of the two.
        for kind in ("rss", "pss"):
            full, empty = results[label].get(f"chat_{kind}_mb"), results[label].get(f"empty_chat_{kind}_mb")
            if full and empty:
                results[label][f"chat_above_empty_{kind}_mb"] = [statistics.median(full) - statistics.median(empty)]
    print(f"renderer: {'OpenGL (llvmpipe under Xvfb)' if options.renderer == 'opengl' else 'as the app picks'}")
    for label in programs:
        print(f"load average at the start of the runs ({label}): {min(loads[label]):.1f}-{max(loads[label]):.1f}")
    labels = list(programs)
    print("| figure | " + " | ".join(f"{label}: min / median / max" for label in labels) + " | aim |")
    print("|---|" + "---|" * len(labels) + "---|")
    # The aims with OpenGL through llvmpipe: the sign-in page under 150 MB, nothing else set.
    gl_aims = {"sign_in_rss_mb": "< 150", "main_rss_mb": ""}
    for key, text, aim in FIGURES:
        if options.renderer == "opengl":
            aim = gl_aims.get(key, aim)
        cells = []
        for label in labels:
            values = results[label].get(key)
            cells.append(f"{fmt(min(values))} / {fmt(statistics.median(values))} / {fmt(max(values))}"
                         if values else "-")
        if all(c == "-" for c in cells):
            continue
        print(f"| {text} | " + " | ".join(cells) + f" | {aim} |")


def fmt(value):
    return f"{value:.0f}" if abs(value) >= 100 else f"{value:.1f}"


if __name__ == "__main__":
    main()
