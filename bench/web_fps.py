#!/usr/bin/env python3
"""Frames per second of the web build in headless Chromium, counted by the page.

    python3 bench/web_fps.py [--dir build/web] [--seconds 5] [--runs 3] [--query ...]

Serves the build's page, opens it at 640 x 480 (full screen at 640x480x32, vertical-blank waits
off, one rasteriser thread unless --query says otherwise), lets it warm up, then counts the
frames the page sees presented over --seconds, --runs times; prints each run and the median.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from cdp import Browser  # noqa: E402

DEFAULT_QUERY = "FULLSCREEN&WIDTH=640&HEIGHT=480&BPP=32&vsync=0&threads=1"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", default=os.path.join(ROOT, "build", "web"))
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--query", default=DEFAULT_QUERY)
    parser.add_argument("--no-isolation", action="store_true",
                        help="serve without the cross-origin isolation headers")
    options = parser.parse_args()
    serve = [sys.executable, os.path.join(ROOT, "scripts", "serve_web.py"), "--port", "0",
             "--dir", options.dir] + (["--no-isolation"] if options.no_isolation else [])
    server = subprocess.Popen(serve, stdout=subprocess.PIPE, text=True)
    try:
        url = server.stdout.readline().strip()
        if not url:
            sys.exit("web_fps: the server did not start")
        rates = []
        with Browser() as browser:
            page = browser.page()
            page.call("Emulation.setDeviceMetricsOverride", width=640, height=480,
                      deviceScaleFactor=1, mobile=False)
            for run in range(options.runs):
                page.call("Page.navigate", url=url + "?" + options.query)
                page.wait_for("typeof glimmerine == 'object' && glimmerine.frames > 60", 60)
                f0, t0 = page.evaluate("[glimmerine.frames, performance.now()]")
                time.sleep(options.seconds)
                f1, t1 = page.evaluate("[glimmerine.frames, performance.now()]")
                rate = (f1 - f0) * 1000.0 / (t1 - t0)
                rates.append(rate)
                print("run %d: %.1f frames per second" % (run + 1, rate))
        print("median: %.1f frames per second (%s, %s)" % (
            statistics.median(rates), options.dir, options.query))
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
