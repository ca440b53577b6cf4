#!/usr/bin/env python3
"""The demo camera at 1280 x 720 on a 1366 x 768 laptop screen, as a person would use
it: the main window starts small enough to fit the screen, the picture is painted
whole at 16:9 (the screenshot equals the program's output stretched to W x H with
H = W * 720 / 1280), and the separate source window opens beside the main window,
not over it.

    wide_e2e.py PATH-TO-lumiflic [OUTDIR]

Runs on a virtual 1366 x 768 display of its own (plain X, no window manager).
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_e2e as e2e  # noqa: E402

SCREEN_W, SCREEN_H = 1366, 768


def inside_screen(g):
    return g["x"] >= 0 and g["y"] >= 0 and g["x"] + g["w"] <= SCREEN_W and \
        g["y"] + g["h"] <= SCREEN_H


def overlap(a, b):
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and \
        a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]


def main():
    program = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else None
    for tool in ("xvfb-run", "xdotool", "xprop", "xwininfo", "import"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            sys.exit(e2e.SKIPPED)
    if os.environ.get("WIDE_E2E_INNER") != "1":
        env = dict(os.environ, WIDE_E2E_INNER="1")
        sys.exit(subprocess.call(
            ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN_W}x{SCREEN_H}x24", sys.executable,
             os.path.abspath(__file__), *sys.argv[1:]], env=env))

    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, "output.bin")
        proc = subprocess.Popen([program, "--camera", "demo", "--dump-output", dump])
        try:
            # The driver's format dialog: YUY2 1280 x 720, the third entry.
            e2e.press(e2e.window_named("ビデオ形式"), "Down", "Down", "Return")
            e2e.press(e2e.window_named("Lumiflic", dialog=True), "Return")
            e2e.press(e2e.window_named("Lumiflic", dialog=True), "Return")
            e2e.wait_for("ticks", lambda: (d := e2e.read_dump(dump)) and d[0]["tick"] >= 4)
            info = e2e.read_dump(dump)[0]
            assert (info["width"], info["height"]) == (1280, 720), info

            frame = e2e.window_named("Lumiflic", dialog=False)
            g = e2e.window_geometry(frame)
            print(f"main window {g['w']}x{g['h']} at {g['x']},{g['y']}; "
                  f"client {info['cw']}x{info['ch']}")
            assert inside_screen(g), f"the main window leaves the screen: {g}"
            px, py, W, H = e2e.picture_rect(info)
            assert abs(W * 720 - H * 1280) <= 1280, (W, H)
            # The whole picture shows, its last row and column inside the client area.
            assert px + W <= info["cw"] and py + H <= info["ch"], (info, px, py, W, H)
            e2e.check_picture(dump, 0, f"16:9 picture {W}x{H}")
            if out:
                os.makedirs(out, exist_ok=True)
                subprocess.run(["import", "-window", "root", os.path.join(out, "1-main.png")],
                               check=False)

            # The source picture in its own window: beside the main one.
            e2e.press(frame, "alt+v", "Up", "Return")
            source = e2e.window_named("元画像")
            main_g = e2e.window_geometry(frame)
            source_g = e2e.window_geometry(source)
            print(f"main window {main_g['w']}x{main_g['h']} at {main_g['x']},{main_g['y']}; "
                  f"source window {source_g['w']}x{source_g['h']} at "
                  f"{source_g['x']},{source_g['y']}")
            if out:
                subprocess.run(["import", "-window", "root", os.path.join(out, "2-separate.png")],
                               check=False)
            assert inside_screen(main_g), f"the main window leaves the screen: {main_g}"
            assert inside_screen(source_g), f"the source window leaves the screen: {source_g}"
            assert not overlap(main_g, source_g), "the source window covers the main window"
            assert source_g["x"] >= main_g["x"] + main_g["w"] or \
                source_g["y"] >= main_g["y"] + main_g["h"], "not to the right nor below"
            e2e.check_source_window(dump, source)
            e2e.check_picture(dump, 0, "16:9 picture beside the source window")

            e2e.press(frame, "alt+f", "x")
            proc.wait(timeout=e2e.TIMEOUT)
            assert proc.returncode == 0, proc.returncode
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    main()
