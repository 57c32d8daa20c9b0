#!/usr/bin/env python3
"""The web build in a real browser: headless Chromium against the served page.

    python3 scripts/web_test.py [--dir build/web] [--program build/release/glimmerine]
                                [--out out/web_test]

Checks, each named on a line with its figures:
  - the page loads and runs with no error on the browser's console;
  - frames advance, on the page's count and on the screen;
  - a frame at a fixed virtual clock matches the headless Linux capture of the same frame
    (PSNR at least 40 dB, ImageMagick's compare);
  - F2 changes the explanation page, to what the Linux program shows after the same key;
  - F12 offers the capture as a BMP download, which is the frame on the screen;
  - the threaded program (the page is served cross-origin isolated) shows the same frame;
  - the desktop follows the page's size, and a hidden page pauses the program;
  - a message box drawn by the platform takes a click on its button.
The screenshots and the Linux captures are left in --out. Exit status 0 when every check passes.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from cdp import Browser, CdpError  # noqa: E402

WIDTH, HEIGHT = 640, 480
# The same frames on both sides: the mode filling a 640 x 480 desktop, the virtual clock, one
# rasteriser thread (any count gives the same pixels; one keeps the page's build comparable).
OPTIONS = ["FULLSCREEN", "WIDTH=640", "HEIGHT=480", "BPP=32"]
SETTINGS = {"PLATFORM_CLOCK": "virtual:16", "PLATFORM_VSYNC": "0", "PLATFORM_THREADS": "1"}
CAPTURE = 60     # the frame compared: the program's own frame number, on both sides
KEY_FRAME = 30   # the page's presented frame at which F2 is pressed
KEY_TIME = 480   # the same moment for the Linux program's script: ms of the virtual clock
MIN_PSNR = 40.0

failures = []


def check(ok, name, detail=""):
    print("%s: %s%s" % ("ok" if ok else "FAILED", name, (" (" + detail + ")") if detail else ""))
    if not ok:
        failures.append(name)


def psnr(a, b):
    """ImageMagick's PSNR of two pictures in dB; inf when they are the same."""
    run = subprocess.run(["compare", "-metric", "PSNR", a, b, "null:"], capture_output=True,
                         text=True)
    text = (run.stderr or run.stdout).strip()
    if text.startswith("inf"):
        return float("inf")
    match = re.match(r"[0-9.]+", text)
    if not match:
        raise RuntimeError("compare %s %s: %s" % (a, b, text))
    return float(match.group(0))


def linux_capture(program, out, name, script=None):
    """The headless Linux program's capture of frame CAPTURE, as PNG."""
    folder = os.path.join(out, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, PLATFORM_BACKEND="headless", PLATFORM_SCREEN="640x480x32",
               PLATFORM_REGISTRY=os.path.join(folder, "none.reg"),
               PLATFORM_DEBUG_LOG=os.path.join(folder, "debug.log"), **SETTINGS)
    if script:
        path = os.path.join(folder, "input.script")
        with open(path, "w") as f:
            f.write(script)
        env["PLATFORM_SCRIPT"] = path
    args = [program] + OPTIONS + ["CAPTURE=%d" % CAPTURE, "CAPTURE_DIR=\"" + folder + "/\"",
                                  "AUTOKILL_TIME=%d" % (CAPTURE + 5)]
    subprocess.run(args, env=env, check=False, timeout=120)
    bmps = glob.glob(os.path.join(folder, "*.bmp"))
    if len(bmps) != 1:
        raise RuntimeError("%s made %d captures, not 1 (see %s)" % (program, len(bmps), folder))
    png = os.path.join(out, name + ".png")
    subprocess.run(["convert", bmps[0], png], check=True)
    return png


class Run:
    """The page opened afresh with the comparison's options: the program captures frame
    CAPTURE, and the page holds on the screen its KEY_FRAME-th presented frame and every frame
    the program captures."""

    def __init__(self, page, url, settings=SETTINGS):
        self.page = page
        query = "&".join(OPTIONS + ["%s=%s" % kv for kv in settings.items()] +
                         ["CAPTURE=%d" % CAPTURE, "hold=%d" % KEY_FRAME, "hold=capture"])
        page.events.clear()
        page.call("Page.navigate", url=url + "?" + query)
        self.wait("glimmerine.frames == %d" % KEY_FRAME)

    def wait(self, condition):
        self.page.wait_for("typeof glimmerine == 'object' && glimmerine.held && " + condition, 90)
        time.sleep(0.2)  # the held frame reaches the screen

    def go_on(self, captures):
        """Lets the program go on until the page holds its captures-th capture."""
        self.page.evaluate("glimmerine.release(); true")
        self.wait("glimmerine.captures.length == %d" % captures)


def console_errors(page):
    page.drain(0.2)
    errors = []
    for e in page.events:
        p = e.get("params", {})
        if e["method"] == "Runtime.exceptionThrown":
            errors.append(p["exceptionDetails"].get("text", "exception") + " " +
                          str(p["exceptionDetails"].get("exception", {}).get("description", "")))
        elif e["method"] == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
            errors.append(" ".join(str(a.get("value", a.get("description", ""))) for a in p["args"]))
        elif e["method"] == "Log.entryAdded" and p["entry"].get("level") == "error":
            errors.append(p["entry"].get("text", "") + " " + p["entry"].get("url", ""))
    return errors


HIDE = """(function (hidden) {
    for (const [name, value] of [['hidden', hidden], ['visibilityState', hidden ? 'hidden' : 'visible']])
        Object.defineProperty(document, name, {configurable: true, get: () => value});
    document.dispatchEvent(new Event('visibilitychange'));
    return true;
})(%s)"""


def frames_in(page, seconds):
    f0 = page.evaluate("glimmerine.frames")
    time.sleep(seconds)
    return page.evaluate("glimmerine.frames") - f0


def page_follows(page, url, out):
    """The desktop follows the page's size; a hidden page pauses the program, as a minimised
    window does, and showing it again goes on."""
    page.call("Emulation.setDeviceMetricsOverride", width=800, height=600, deviceScaleFactor=1,
              mobile=False)
    page.events.clear()
    page.call("Page.navigate", url=url + "?WIDTH=640&HEIGHT=480&vsync=0")
    page.wait_for("typeof glimmerine == 'object' && glimmerine.frames > 10", 60)
    size = page.evaluate("[Module.canvas.width, Module.canvas.height]")
    page.call("Emulation.setDeviceMetricsOverride", width=1024, height=768, deviceScaleFactor=1,
              mobile=False)
    page.wait_for("Module.canvas.width == 1024 && Module.canvas.height == 768", 10)
    running = frames_in(page, 0.5)
    page.screenshot(os.path.join(out, "web_desktop_1024.png"), 1024, 768)
    check(size == [800, 600] and running > 0, "the desktop follows the page's size",
          "%dx%d, then 1024x768 with %d frames in 0.5 s" % (size[0], size[1], running))
    page.evaluate(HIDE % "true")
    time.sleep(0.3)
    hidden = frames_in(page, 1.0)
    page.evaluate(HIDE % "false")
    time.sleep(0.3)
    shown = frames_in(page, 1.0)
    check(hidden == 0 and shown > 0, "a hidden page pauses the program, shown it goes on",
          "%d frames in 1 s hidden, %d in 1 s shown again" % (hidden, shown))
    errors = console_errors(page)
    check(not errors, "no error on the console of the resized page", "; ".join(errors)[:400])


def drawn_area(png):
    """The rectangle (x, y, w, h) of what is drawn on the empty desktop, None when nothing is."""
    text = subprocess.run(["convert", png, "-transparent", "rgb(48,96,112)", "-format", "%@",
                           "info:"], capture_output=True, text=True).stdout
    match = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", text)
    if not match:
        return None
    w, h, x, y = map(int, match.groups())
    return None if w <= 1 and h <= 1 else (x, y, w, h)


def message_box(page, url, out):
    """A message box drawn by the platform takes a click on its button: the program asked for
    a later Windows version than the page's, says so and ends when the box is answered."""
    page.call("Emulation.setDeviceMetricsOverride", width=1024, height=768, deviceScaleFactor=1,
              mobile=False)
    page.events.clear()
    page.call("Page.navigate", url=url + "?PLATFORM_VERSION=3.10&debug")
    page.wait_for("typeof glimmerine == 'object' && glimmerine.frames > 0", 60)
    time.sleep(0.3)
    shot = os.path.join(out, "web_message_box.png")
    page.screenshot(shot, 1024, 768)
    box = drawn_area(shot)
    if not box:
        check(False, "a message box takes a click on its button", "no box on the screen")
        return
    x, y = box[0] + box[2] // 2, box[1] + box[3] - 27  # its one button, centred at the bottom
    page.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
    for kind in ("mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)
    # Unanswered, the box would wait for ever.
    ended = page.wait_for("glimmerine.ended !== null && String(glimmerine.ended)", 10)
    after = os.path.join(out, "web_message_box_answered.png")
    page.screenshot(after, 1024, 768)
    # The page's own line about the end is all that is left on the desktop.
    left = drawn_area(after)
    check(ended == "0" and left is not None and left[3] < 40,
          "a message box takes a click on its button",
          "%dx%d box at %d,%d; clicked %d,%d; the program ended (exit code %s), the box gone"
          % (box[2], box[3], box[0], box[1], x, y, ended))


def captured_frame(page, url, shot, reference):
    """Frames advance, and the frame the program captures is Linux's; returns its screenshot."""
    run = Run(page, url)
    early = shot("web_frame_%d.png" % KEY_FRAME)
    run.go_on(1)
    frame = shot("web_frame.png")
    frames = page.evaluate("glimmerine.frames")
    check(frames > KEY_FRAME, "frames advance on the page's count",
          "%d presented when the program captured its frame %d" % (frames, CAPTURE))
    moved = psnr(early, frame)
    check(moved < 30, "frames advance on the screen",
          "the %d-th presented and frame %d: %.1f dB apart" % (KEY_FRAME, CAPTURE, moved))
    match = psnr(frame, reference)
    check(match >= MIN_PSNR, "frame %d matches the headless Linux capture" % CAPTURE,
          "PSNR %.1f dB, at least %.0f" % (match, MIN_PSNR))
    errors = console_errors(page)
    check(not errors, "no error on the console", "; ".join(errors)[:400])
    return frame


def keys(page, url, shot, frame, reference_f2, downloads, out):
    """F2 turns to the next explanation page, as on Linux; F12 offers a capture as a download,
    which is the frame on the screen."""
    run = Run(page, url)
    page.evaluate("Module.canvas.focus(); true")
    page.key("F2", vk=0x71)
    run.go_on(1)
    after = shot("web_frame_f2.png")
    changed = psnr(after, frame)
    same = psnr(after, reference_f2)
    check(changed < 30 and same >= MIN_PSNR, "F2 changes the page as on Linux",
          "%.1f dB from the frame without it, %.1f dB from Linux's after F2" % (changed, same))

    page.key("F12", vk=0x7B)
    run.go_on(2)
    shown = shot("web_frame_f12.png")
    name = page.evaluate("glimmerine.captures[1]")
    path = os.path.join(downloads, name or "none")
    end = time.time() + 20
    while time.time() < end and not os.path.exists(path):
        time.sleep(0.1)
    if os.path.exists(path):
        capture = os.path.join(out, "web_capture.png")
        subprocess.run(["convert", path, capture], check=True)
        near = psnr(capture, shown)
        check(near >= MIN_PSNR, "F12 offers the frame as a BMP download",
              "%s, %.1f dB from the screen" % (name, near))
    else:
        check(False, "F12 offers the frame as a BMP download", "no %s arrived" % name)
    errors = console_errors(page)
    check(not errors, "no error on the console after the keys", "; ".join(errors)[:400])


def threaded(page, url, shot, reference):
    """The page is cross-origin isolated: without a thread count asked for, it runs the
    threaded program, whose frames are the same."""
    settings = {k: v for k, v in SETTINGS.items() if k != "PLATFORM_THREADS"}
    run = Run(page, url, settings)
    run.go_on(1)
    build, workers = page.evaluate("[glimmerine.build, navigator.hardwareConcurrency]")
    match = psnr(shot("web_frame_threads.png"), reference)
    check(build == "threads" and match >= MIN_PSNR,
          "the threaded program's frame %d matches too" % CAPTURE,
          "%s build, %d processors, PSNR %.1f dB" % (build, workers, match))
    errors = console_errors(page)
    check(not errors, "no error on the console of the threaded program", "; ".join(errors)[:400])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", default=os.path.join(ROOT, "build", "web"))
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "release", "glimmerine"))
    parser.add_argument("--out", default=os.path.join(ROOT, "out", "web_test"))
    options = parser.parse_args()
    out = options.out
    downloads = os.path.join(out, "downloads")
    shutil.rmtree(downloads, ignore_errors=True)
    os.makedirs(downloads)

    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts", "serve_web.py"),
                               "--port", "0", "--dir", options.dir],
                              stdout=subprocess.PIPE, text=True)
    try:
        reference = linux_capture(options.program, out, "linux_frame")
        reference_f2 = linux_capture(options.program, out, "linux_frame_f2",
                                     "%d key F2\n" % KEY_TIME)
        url = server.stdout.readline().strip()
        if not url:
            raise RuntimeError("the page could not be served")
        with Browser(WIDTH, HEIGHT) as browser:
            page = browser.page()
            for domain in ("Runtime", "Log", "Page"):
                page.call(domain + ".enable")
            page.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT,
                      deviceScaleFactor=1, mobile=False)
            page.call("Emulation.setFocusEmulationEnabled", enabled=True)
            page.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)

            def shot(name):
                page.screenshot(os.path.join(out, name), WIDTH, HEIGHT)
                return os.path.join(out, name)

            frame = captured_frame(page, url, shot, reference)
            keys(page, url, shot, frame, reference_f2, downloads, out)
            threaded(page, url, shot, reference)
            page_follows(page, url, out)
            message_box(page, url, out)
    except (CdpError, RuntimeError, OSError, subprocess.SubprocessError) as error:
        check(False, "the browser test ran", str(error))
    finally:
        server.terminate()
        server.wait()
    print("web test: %s" % ("every check passed" if not failures else
                            "%d check(s) failed: %s" % (len(failures), ", ".join(failures))))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
