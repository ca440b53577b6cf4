#!/usr/bin/env python3
"""A first run as a new user makes it, on the demo camera on a 1366 x 768 screen of its
own, in the language of LANGUAGE (ja or en): the camera's MJPEG format chosen and
running; the whole 1280 x 720 picture at start-up, in a maximised window and in full
screen, its last row and column on the screen; the mirror in the window and not in the
photo; a countdown photo; the camera's format changed while running.

    first_run_e2e.py PATH-TO-lumiflic [SCREENSHOT-FOLDER]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_e2e as e2e  # noqa: E402

SCREEN_W, SCREEN_H = 1366, 768
# The window titles and menu mnemonics of each language.
TEXTS = {
    "ja": {"format": "ビデオ形式", "settings": "alt+c", "format_item": "f",
           "region": "処理領域設定", "region_item": "t"},
    "en": {"format": "Video Format", "settings": "alt+s", "format_item": "f",
           "region": "Processing Region", "region_item": "p"},
}


def whole(info):
    """The picture's rectangle lies inside the client area: its last row and column
    are on the screen."""
    px, py, W, H = e2e.picture_rect(info)
    assert px >= 0 and py >= 25 and px + W <= info["cw"] and py + H <= info["ch"], \
        (info, px, py, W, H)
    assert abs(W * info["height"] - H * info["width"]) <= max(info["width"], info["height"])
    return W, H


def screen_pixel(x, y):
    return e2e.screenshot(x, y, 1, 1)


def photos(home):
    folder = os.path.join(home, "Pictures", "Lumiflic")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def left_is_white(jpeg_path):
    """The demo scene's top left is its white bar, its top right the black one: in a
    mirrored picture the other way round."""
    row = subprocess.run(["convert", jpeg_path, "-crop", "100%x1+0+4", "+repage", "-depth", "8",
                          "rgb:-"], capture_output=True, check=True).stdout
    n = len(row) // 3
    left, right = row[3 * 2], row[3 * (n - 3)]
    return left > 200 and right < 60


def main():
    program = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else None
    for tool in ("xvfb-run", "xdotool", "xprop", "xwininfo", "import", "convert"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            sys.exit(e2e.SKIPPED)
    if os.environ.get("FIRST_RUN_INNER") != "1":
        env = dict(os.environ, FIRST_RUN_INNER="1")
        sys.exit(subprocess.call(
            ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN_W}x{SCREEN_H}x24", sys.executable,
             os.path.abspath(__file__), *sys.argv[1:]], env=env))
    lang = "en" if os.environ.get("LANGUAGE", "").startswith("en") else "ja"
    texts = TEXTS[lang]

    with tempfile.TemporaryDirectory() as home:
        dump = os.path.join(home, "output.bin")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        proc = subprocess.Popen([program, "--camera", "demo", "--dump-output", dump], env=env)
        try:
            # The format dialog: MJPEG 1280 x 720, the ninth entry (YUYV, BGR, MJPEG at
            # three sizes each).
            e2e.press(e2e.window_named(texts["format"]), *(["Down"] * 8), "Return")
            e2e.press(e2e.window_named("Lumiflic", dialog=True), "Return")
            e2e.press(e2e.window_named("Lumiflic", dialog=True), "Return")
            e2e.wait_for("ticks", lambda: (d := e2e.read_dump(dump)) and d[0]["tick"] >= 4)
            info = e2e.read_dump(dump)[0]
            assert (info["width"], info["height"]) == (1280, 720), info
            frame = e2e.window_named("Lumiflic", dialog=False)
            W, H = whole(info)
            e2e.check_picture(dump, 0, f"MJPEG 1280x720 at start-up, {W}x{H}")
            if out:
                os.makedirs(out, exist_ok=True)
                subprocess.run(["import", "-window", "root", os.path.join(out, "1-start.png")],
                               check=False)

            # Maximised: the screen's size, bars beside the picture.
            e2e.run("xdotool", "windowmove", frame, "0", "0")
            e2e.run("xdotool", "windowsize", "--sync", frame, str(SCREEN_W), str(SCREEN_H))
            e2e.wait_for("the larger window", lambda: (d := e2e.read_dump(dump)) and
                         d[0]["cw"] > info["cw"])
            W, H = whole(e2e.read_dump(dump)[0])
            e2e.check_picture(dump, 0, f"maximised, {W}x{H}")

            # Full screen and back.
            e2e.press(frame, "F11")
            time.sleep(0.5)
            W, H = whole(e2e.read_dump(dump)[0])
            e2e.check_picture(dump, 0, f"full screen, {W}x{H}")
            e2e.press(frame, "Escape")
            time.sleep(0.3)

            # The mirror: the window's picture mirrored, the photo as the camera sees it.
            e2e.press(frame, "alt+v", "m")
            time.sleep(0.5)
            d = e2e.read_dump(dump)[0]
            px, py, W, H = e2e.picture_rect(d)
            left = screen_pixel(d["x"] + px + 2, d["y"] + py + 4)
            assert left[0] < 60, f"the mirrored window starts with the black bar: {left.hex()}"
            e2e.press(frame, "space")
            e2e.wait_for("the photo", lambda: photos(home))
            photo = os.path.join(home, "Pictures", "Lumiflic", photos(home)[0])
            assert left_is_white(photo), "the photo is mirrored"
            print("ok: mirrored in the window, not in the photo")
            e2e.press(frame, "alt+v", "m")

            # The countdown photo.
            start = time.monotonic()
            e2e.press(frame, "shift+space")
            e2e.wait_for("the countdown photo", lambda: len(photos(home)) == 2, timeout=8)
            assert time.monotonic() - start >= 2.5
            print("ok: the countdown photo after 3 s")

            # The region: Negative, a rectangle dragged over the white bar and OK alone
            # (no 登録): the effect shows inside it only.
            e2e.press(frame, "Down", "Down")  # Plain, Sepia, Negative
            e2e.press(frame, texts["settings"], texts["region_item"])
            dialog = e2e.window_named(texts["region"])
            time.sleep(0.3)
            e2e.run("xdotool", "mousemove", "--window", dialog, "10", "10")
            time.sleep(0.1)
            e2e.run("xdotool", "mousedown", "1")
            for x, y in ((40, 30), (80, 60), (100, 80)):
                e2e.run("xdotool", "mousemove", "--window", dialog, str(x), str(y))
                time.sleep(0.05)
            e2e.run("xdotool", "mouseup", "1")
            time.sleep(0.3)  # the release reaches the dialog before the keys do
            if out:
                subprocess.run(["import", "-window", "root", os.path.join(out, "3-region.png")],
                               check=False)
            # The focus starts on 登録 (Register); two tabs on, OK.
            e2e.press(dialog, "Tab", "Tab", "Return")
            e2e.wait_for("the region dialog to close", lambda: not any(
                texts["region"] in name for _, name, _ in e2e.windows()))

            def at(d, x, y):  # B,G,R of the painted picture at (x, y), top-down
                info, pixels = d
                p = ((info["height"] - 1 - y) * info["width"] + x) * 3
                return pixels[p:p + 3]
            # Inside: the white bar negated (one of two points, the ball may cover one);
            # outside, above and left of it, still white.
            inside = ((100, 150), (140, 250))
            # The ticks before the dialog closed had the whole picture negated.
            e2e.wait_for("the negative inside the drawn region only", lambda: (
                d := e2e.read_dump(dump)) and d[0]["mode"] == 2 and any(
                    max(at(d, *p)) < 40 for p in inside) and min(at(d, 20, 20)) > 215)
            print("ok: the drawn region applied by OK")

            # The format while running: YUYV 320 x 240, the first entry.
            e2e.press(frame, texts["settings"], texts["format_item"])
            e2e.press(e2e.window_named(texts["format"]), "Home", "Return")
            e2e.press(e2e.window_named("Lumiflic", dialog=True), "Return")
            e2e.wait_for("the new format", lambda: (d := e2e.read_dump(dump)) and
                         d[0]["width"] == 320)
            e2e.press(e2e.window_named("Lumiflic", dialog=True), "Return")
            print("ok: the format changed while running")
            if out:
                subprocess.run(["import", "-window", "root", os.path.join(out, "2-320.png")],
                               check=False)

            e2e.press(frame, "alt+f", "x")
            proc.wait(timeout=e2e.TIMEOUT)
            assert proc.returncode == 0, proc.returncode
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    print(f"e2e: PASS ({lang})")


if __name__ == "__main__":
    main()
