#!/usr/bin/env python3
"""Where the web page's main thread spends its time: Chromium's sampling profiler over a few
seconds of the running program, the functions with the most samples first.

    python3 bench/web_profile.py [--dir build/web-profile] [--seconds 4] [--query ...]

The functions have their names in a build linked with --profiling-funcs:
    cmake --preset web -B build/web-profile -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
    cmake --build build/web-profile
(otherwise they show as wasm-function[n]). The frame rate over the same seconds is printed too.
"""
import argparse
import collections
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from cdp import Browser  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", default=os.path.join(ROOT, "build", "web-profile"))
    parser.add_argument("--seconds", type=float, default=4)
    parser.add_argument("--query", default="FULLSCREEN&WIDTH=640&HEIGHT=480&BPP=32&vsync=0&threads=1")
    parser.add_argument("--top", type=int, default=25)
    options = parser.parse_args()
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "serve_web.py"),
                               "--port", "0", "--dir", options.dir], stdout=subprocess.PIPE,
                              text=True)
    try:
        url = server.stdout.readline().strip()
        if not url:
            sys.exit("web_profile: the server did not start")
        with Browser() as browser:
            page = browser.page()
            page.call("Emulation.setDeviceMetricsOverride", width=640, height=480,
                      deviceScaleFactor=1, mobile=False)
            page.call("Page.navigate", url=url + "?" + options.query)
            page.wait_for("typeof glimmerine == 'object' && glimmerine.frames > 60", 60)
            page.call("Profiler.enable")
            page.call("Profiler.setSamplingInterval", interval=200)
            f0, t0 = page.evaluate("[glimmerine.frames, performance.now()]")
            page.call("Profiler.start")
            time.sleep(options.seconds)
            profile = page.call("Profiler.stop")["profile"]
            f1, t1 = page.evaluate("[glimmerine.frames, performance.now()]")
    finally:
        server.terminate()
        server.wait()
    nodes = {n["id"]: n for n in profile["nodes"]}
    counts = collections.Counter()
    for sample in profile["samples"]:
        frame = nodes[sample]["callFrame"]
        counts[frame["functionName"] or "(%s)" % os.path.basename(frame["url"])] += 1
    total = sum(counts.values()) or 1
    print("%.1f frames per second, %d samples" % ((f1 - f0) * 1000.0 / (t1 - t0), total))
    for name, count in counts.most_common(options.top):
        print("%5.1f%%  %s" % (100.0 * count / total, name[:120]))


if __name__ == "__main__":
    main()
