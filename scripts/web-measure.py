#!/usr/bin/python3
"""The web build's figures for docs/PERFORMANCE.md, measured in the system's
headless Chromium on this machine (make web first):

    scripts/web-measure.py [--web build-web] [--seconds 10] [--loads 7]

- the page's transferred size: index.html, grindlor.js and grindlor.wasm as
  a compressing server sends them (gzip, levels 6 and 9);
- from opening the page to its first frame on the canvas (performance.now()
  at the first frame, which counts from the navigation's start), over
  --loads fresh loads with the browser's cache off;
- the ticks in --seconds of a match (the goal: one every 15 ms, 667 in 10 s);
- the time the game holds the page per tick, median and largest (the sum of
  the stretches it runs between two waits within one tick);
- the CPU the page costs during that match: the page's main thread busy
  (Performance.getMetrics TaskDuration), and every Chromium process's CPU
  time from /proc, against the wall clock.
In the match both players drive, turn and fire all along.
"""

import argparse
import gzip
import os
import statistics
import sys
import time

sys.dont_write_bytecode = True
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

import cdp  # noqa: E402
from test_web import Server  # noqa: E402


def process_tree_cpu(root_pid):
    """CPU seconds (user + system) of a process and all its descendants."""
    ticks = os.sysconf("SC_CLK_TCK")
    children = {}
    stats = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        pid, ppid = int(name), int(fields[1])
        children.setdefault(ppid, []).append(pid)
        stats[pid] = (int(fields[11]) + int(fields[12])) / ticks
    total, todo = 0.0, [root_pid]
    while todo:
        pid = todo.pop()
        total += stats.get(pid, 0.0)
        todo.extend(children.get(pid, []))
    return total


def metric(page, name):
    for m in page.call("Performance.getMetrics")["metrics"]:
        if m["name"] == name:
            return m["value"]
    raise KeyError(name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--web", default=os.path.join(ROOT, "build-web"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--loads", type=int, default=7)
    args = parser.parse_args()

    print("transferred size (bytes, as sent / gzip -6 / gzip -9):")
    totals = [0, 0, 0]
    for name in ("index.html", "grindlor.js", "grindlor.wasm"):
        with open(os.path.join(args.web, name), "rb") as f:
            data = f.read()
        sizes = [len(data), len(gzip.compress(data, 6)), len(gzip.compress(data, 9))]
        totals = [a + b for a, b in zip(totals, sizes)]
        print("  %-14s %9d %9d %9d" % (name, *sizes))
    print("  %-14s %9d %9d %9d" % ("all", *totals))

    server = Server(args.web, args.web)
    browser = cdp.Browser()
    try:
        firsts = []
        for _ in range(args.loads):
            page = browser.new_page()
            page.call("Network.enable")
            page.call("Network.setCacheDisabled", {"cacheDisabled": True})
            page.navigate(server.url + "index.html?seed=7")
            firsts.append(page.wait_for("grindlor.firstFrameAt()"))
            page.close()
        print("first frame after opening (ms, %d loads): median %.1f, range %.1f-%.1f"
              % (len(firsts), statistics.median(firsts), min(firsts), max(firsts)))

        page = browser.new_page()
        page.call("Performance.enable")
        page.navigate(server.url + "index.html?seed=7")
        page.wait_for("grindlor.ticks() > 5")
        # The title menu's first item, Two players, starts the match.
        page.key("keyDown", "Enter", "Enter", 13)
        page.key("keyUp", "Enter", "Enter", 13)
        for key, code, vk in (("r", "KeyR", 82), ("d", "KeyD", 68), ("a", "KeyA", 65),
                              ("ArrowUp", "ArrowUp", 38), ("ArrowRight", "ArrowRight", 39),
                              ("Enter", "Enter", 13)):
            page.key("keyDown", key, code, vk)
        time.sleep(1)
        page.evaluate("grindlor.measure(true)")
        tasks0, cpu0 = metric(page, "TaskDuration"), process_tree_cpu(browser.process.pid)
        start = page.evaluate("[performance.now(), grindlor.ticks()]")
        time.sleep(args.seconds)
        end = page.evaluate("[performance.now(), grindlor.ticks()]")
        tasks1, cpu1 = metric(page, "TaskDuration"), process_tree_cpu(browser.process.pid)
        slices = page.evaluate("grindlor.measure(false)")
        page.close()
        wall = (end[0] - start[0]) / 1000
        ticks = end[1] - start[1]
        print("ticks in %.2f s: %d (%.0f per 10 s; goal 667), %.3f ms a tick"
              % (wall, ticks, ticks * 10 / wall, wall * 1000 / ticks))
        per_tick = {}
        for tick, ms in slices:
            per_tick[tick] = per_tick.get(tick, 0.0) + ms
        times = sorted(per_tick.values())
        print("the game's time per tick (ms, %d ticks): median %.3f, largest %.3f"
              % (len(times), statistics.median(times), times[-1]))
        print("CPU in the match: the page's main thread %.1f %%, all of Chromium %.1f %% of one core"
              % (100 * (tasks1 - tasks0) / wall, 100 * (cpu1 - cpu0) / wall))
    finally:
        browser.close()
        server.close()


if __name__ == "__main__":
    main()
