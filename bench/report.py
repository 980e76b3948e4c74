#!/usr/bin/env python3
"""Runs grindlor-bench and times the replay tool from outside, then prints
every figure next to what it is measured against, as ratios.

    bench/report.py BUILD_DIR [REPETITIONS]

Presenting is measured on a recorded match: the soak script of seed 5 over
3000 ticks (tools/soak/soak_script.py), played by the benchmark itself."""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MATCH_SEED, MATCH_TICKS = 5, 3000


def medians(bench, repetitions, extra):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench, *extra, f"--benchmark_repetitions={repetitions}",
                        "--benchmark_report_aggregates_only=true",
                        # Interleaved, so a change in the machine's load touches all alike.
                        "--benchmark_enable_random_interleaving=true",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL)
        data = json.load(open(out.name))
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    found = {}
    counters, iterations = {}, {}
    for b in data["benchmarks"]:
        # "BM_X/iterations:N/manual_time" is BM_X, run N times a repetition.
        name, *options = b["run_name"].split("/")
        for option in options:
            if option.startswith("iterations:"):
                iterations[name] = int(option.split(":")[1])
        if b.get("aggregate_name") == "median":
            found[name] = b["real_time"] * unit[b["time_unit"]]
            counters[name] = b
    return found, data["context"], counters, iterations


def wall(command, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    build = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as script:
        script.write(subprocess.run(
            [sys.executable, os.path.join(ROOT, "tools", "soak", "soak_script.py"),
             "--seed", str(MATCH_SEED), "--ticks", str(MATCH_TICKS)],
            check=True, capture_output=True, text=True).stdout)
        script.flush()
        m, context, counters, iterations = medians(
            os.path.join(build, "bench", "grindlor-bench"), repetitions,
            ["--match", script.name, "--match-seed", str(MATCH_SEED),
             "--match-ticks", str(MATCH_TICKS)])
    replay = os.path.join(build, "grindlor-replay")
    startup = wall([replay, "--ticks", "1"], 21)
    tick = 0.015

    def us(seconds):
        return f"{seconds * 1e6:9.1f} us"

    print(f"cores: {context.get('num_cpus')}, {context.get('mhz_per_cpu')} MHz; "
          f"medians of {repetitions} repetitions")
    ours = m.get("BM_FrameOursPalette8To32")
    sdl = m.get("BM_FrameSdlBlitIndex8ToArgb8888")
    copy = m["BM_FrameMemcpy640x480x4"]
    rows = [("640x480x4 memory copy", copy, "1.00 x copy")]
    if ours and sdl:
        rows.append(("frame, ours (8 to 32 bits)", ours, f"{ours / sdl:.2f} x SDL's, {ours / copy:.2f} x copy"))
        rows.append(("frame, SDL INDEX8 blit", sdl, f"{sdl / copy:.2f} x copy"))
    # The three ways take turns frame by frame; the ratios are each
    # repetition's own, their median here.
    for name, label in (("BM_PresentMatch", f"match frame (each of {iterations.get('BM_PresentMatch')})"),
                        ("BM_PresentPaletteTurn", "title palette turn"),
                        ("BM_PresentEverywhereChanged", "frame changed everywhere")):
        c = counters.get(name)
        if not c or "x_sdl" not in c:
            continue
        whole, blit = c["whole_us"] * 1e-6, c["sdl_us"] * 1e-6
        rows.append((f"{label}, changed rects", m[name],
                     f"{c['x_sdl']:.2f} x SDL's blit, {c['x_whole']:.2f} x whole frame"))
        rows.append((f"{label}, whole frame", whole, f"{whole / blit:.2f} x SDL's blit"))
        rows.append((f"{label}, SDL's blit", blit, ""))
    for name, label in (("BM_PlayTick", "play tick, no wait"), ("BM_TitleTick", "title tick, no wait")):
        rows.append((label, m[name], f"{100 * m[name] / tick:.2f} % of the 15 ms tick"))
    for name, label in (("BM_SnapshotSave", "save the whole game"),
                        ("BM_SnapshotRestore", "restore the whole game"),
                        ("BM_SnapshotSaveAfterATick", "save it again a tick on"),
                        ("BM_SnapshotRestoreAfterATick", "restore it a tick on"),
                        ("BM_StateHash", "state hash")):
        extra = ""
        if name == "BM_SnapshotSave" and "bytes" in counters.get(name, {}):
            extra = f", {int(counters[name]['bytes']):,} bytes"
        rows.append((label, m[name], f"{100 * m[name] / tick:.2f} % of the 15 ms tick{extra}"))
    rows.append(("load the three bitmaps", m["BM_LoadAllThreeBitmaps"],
                 f"{100 * m['BM_LoadAllThreeBitmaps'] / tick:.1f} % of a tick"))
    rows.append(("start-up to first frame (replay)", startup,
                 f"{startup / tick:.2f} ticks (whole process, 21 runs)"))
    mix = m["BM_MixOneSecondSevenSounds"]
    rows.append(("mix 1 s, seven sounds", mix, f"{100 * mix:.2f} % of real time"))
    for label, seconds, ratio in rows:
        print(f"{label:44} {us(seconds)}   {ratio}")
    # Seeking in a 10-minute demo and recording's cost: a program of its own.
    print(subprocess.run([os.path.join(build, "bench", "grindlor-bench-seek"), replay],
                         check=True, capture_output=True, text=True).stdout, end="")


if __name__ == "__main__":
    main()
