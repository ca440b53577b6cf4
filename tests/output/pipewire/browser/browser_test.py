#!/usr/bin/env python3
"""A real browser reads the PipeWire camera node: headless Chromium with its PipeWire
camera switch lists "Lumiflic Camera", streams it, and the page reports the frame
rate and the colours of known patches. Run inside tests/support/pipewire-session.sh
--portal yes (Chromium reaches PipeWire cameras through the Camera portal).

  browser_test.py FILTER PAGE SCREENSHOT
"""
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

W, H, FPS = 320, 240, 30
CAMERA = "Lumiflic Camera"
# A 3x2 grid of patches, left to right, top to bottom, as R, G, B.
PATCHES = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0), (128, 128, 128)]
# The browser converts YUY2 back to RGB in its own way: a few levels either way.
TOLERANCE = 10


def picture():
    """One top-down bgr24 frame of the patch grid."""
    rows = []
    for y in range(H):
        row = bytearray()
        for x in range(W):
            r, g, b = PATCHES[(y * 2 // H) * 3 + x * 3 // W]
            row += bytes((b, g, r))
        rows.append(bytes(row))
    return b"".join(rows)


class DevTools:
    """Chromium's DevTools protocol over --remote-debugging-pipe (fds 3 and 4)."""

    def __init__(self, args, log):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def place_pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(
            args + ["--remote-debugging-pipe"], preexec_fn=place_pipes, pass_fds=(3, 4),
            stdout=log, stderr=log, start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.last_id = 0

    def call(self, method, params=None, session=None):
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 1 << 16)
                if not chunk:
                    raise RuntimeError("the browser closed its pipe")
                self.buffer += chunk
            reply, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(reply)
            if reply.get("id") == self.last_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]

    def close(self):
        # The browser and its helpers are one process group of our own.
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


def main():
    filter_bin, page, screenshot = sys.argv[1:4]
    frame = picture()
    filt = subprocess.Popen([filter_bin, "--size", f"{W}x{H}", "--virtual-camera", "pipewire",
                             "--fps", str(FPS)], stdin=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    stop = threading.Event()

    def feed():
        try:
            while not stop.is_set():
                filt.stdin.write(frame)
        except (BrokenPipeError, ValueError):
            pass

    feeder = threading.Thread(target=feed)
    feeder.start()
    profile = tempfile.mkdtemp(prefix="lumiflic-chromium.")
    browser = None
    failures = []
    try:
        for _ in range(300):  # 15 s: a loaded machine starts things slowly
            nodes = subprocess.run(["pw-cli", "ls", "Node"], capture_output=True, text=True).stdout
            if CAMERA in nodes:
                break
            time.sleep(0.05)
        else:
            failures.append("the filter published no camera node")
            return failures
        args = ["chromium", "--headless=new", "--enable-features=WebRtcPipeWireCamera",
                "--use-fake-ui-for-media-stream", "--no-first-run", "--no-default-browser-check",
                "--window-size=800,600", f"--user-data-dir={profile}"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        args.append("file://" + os.path.abspath(page) + "#" + CAMERA)
        log = open(os.path.join(profile, "browser.log"), "w")
        browser = DevTools(args, log)
        target = next(t for t in browser.call("Target.getTargets")["targetInfos"]
                      if t["type"] == "page")
        session = browser.call("Target.attachToTarget",
                               {"targetId": target["targetId"], "flatten": True})["sessionId"]
        for _ in range(600):  # 30 s for the browser to load the page
            kind = browser.call("Runtime.evaluate", {"expression": "typeof window.cameraReport",
                                                     "returnByValue": True}, session)
            if kind["result"].get("value") == "object":
                break
            time.sleep(0.05)
        else:
            failures.append("the page did not load")
            return failures
        report = browser.call("Runtime.evaluate",
                              {"expression": "window.cameraReport", "awaitPromise": True,
                               "returnByValue": True, "timeout": 30000},
                              session)["result"].get("value", {})
        shot = browser.call("Page.captureScreenshot", {"format": "png"}, session)["data"]
        with open(screenshot, "wb") as f:
            f.write(base64.b64decode(shot))
        print(json.dumps(report))
        if "error" in report:
            failures.append("the page: " + report["error"])
        if CAMERA not in report.get("cameras", []):
            failures.append(f"{CAMERA!r} not among the cameras {report.get('cameras')}")
        if (report.get("width"), report.get("height")) != (W, H):
            failures.append(f"frames of {report.get('width')}x{report.get('height')}")
        # The pace itself is measured in a quiet run (bench/); a loaded test machine
        # only shows that frames keep coming and never faster than declared.
        fps = report.get("fps", 0)
        if not 2 <= fps <= FPS * 1.1:
            failures.append(f"{fps:.1f} frames a second, not up to {FPS}")
        for want, got in zip(PATCHES, report.get("patches", [])):
            if any(abs(a - b) > TOLERANCE for a, b in zip(want, got)):
                failures.append(f"patch {want} came as {got}")
        if len(report.get("patches", [])) != len(PATCHES):
            failures.append("no patches read")
        if failures:
            log.close()
            with open(os.path.join(profile, "browser.log")) as f:
                sys.stderr.write(f.read()[-4000:])
    finally:
        if browser:
            browser.close()
        stop.set()
        filt.stdin.close()
        feeder.join()
        filt.wait()
        shutil.rmtree(profile, ignore_errors=True)
    return failures


if __name__ == "__main__":
    problems = main()
    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    sys.exit(1 if problems else 0)
