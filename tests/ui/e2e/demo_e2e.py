#!/usr/bin/env python3
"""Uses the built program as a person would, on the demo camera under a plain X
server (no window manager): answers the start-up dialogs, lets it tick, switches
effects with the keyboard and the menu, and compares a screenshot of the view's
picture with the picture the program painted (the stretch is nearest-neighbour,
so the comparison is exact).

    demo_e2e.py PATH-TO-lumiflic
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 10.0
ROUNDED_CORNER_ROWS = 4
SKIPPED = 77


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=False).stdout


def windows():
    """The visible top-level windows as (id, name, is_dialog)."""
    found = []
    for w in run("xdotool", "search", "--onlyvisible", "--class", ".").split():
        name = run("xdotool", "getwindowname", w).strip()
        kind = run("xprop", "-id", w, "_NET_WM_WINDOW_TYPE")
        found.append((w, name, "_NET_WM_WINDOW_TYPE_DIALOG" in kind))
    return found


def wait_for(what, condition, timeout=TIMEOUT):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}; windows: {windows()}")


def window_named(part, dialog=None):
    def find():
        for w, name, is_dialog in windows():
            if part in name and (dialog is None or dialog == is_dialog):
                return w
        return None
    return wait_for(f"window '{part}'", find)


def press(window, *keys):
    run("xdotool", "windowfocus", "--sync", window)
    for key in keys:
        run("xdotool", "key", "--delay", "30", key)


def read_dump(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    head, _, pixels = data.partition(b"\n")
    fields = dict(item.split("=") for item in head.decode().split()[1:])
    info = {k: int(v) for k, v in fields.items()}
    if len(pixels) != info["width"] * info["height"] * 3:
        return None
    return info, pixels


def picture_rect(info):
    """x, y, W, H as the view paints it: the whole picture at the camera's aspect,
    centred below the text row; a 4:3 one in the window shape the program opens with
    two pixels wider than the client area, as it always was."""
    cw, ch, sw, sh = info["cw"], info["ch"], info["width"], info["height"]
    W = cw + 2
    H = W * sh // sw
    if sw * 3 == sh * 4 and 25 + H == ch + 2:
        return 0, 25, W, H
    w, h = max(cw, 0), max(ch - 25, 0)
    pw, ph = w, w * sh // sw
    if w * sh > h * sw:
        ph, pw = h, h * sw // sh
    return (w - pw) // 2, 25 + (h - ph) // 2, pw, ph


def picture_size(info):
    return picture_rect(info)[2:]


def expected_picture(info, pixels, w, h):
    """The painted picture's visible part, R,G,B top-down, from the output picture
    (B,G,R bottom-up) by the nearest-neighbour rule of the view."""
    W, H = picture_size(info)
    return expected_stretch(info, pixels, W, H, w, h)


def expected_stretch(info, pixels, W, H, w, h):
    """The top-left w x h of the picture stretched to W x H, R,G,B top-down."""
    sw, sh = info["width"], info["height"]
    cols = [x * sw // W * 3 for x in range(w)]
    out = bytearray()
    for y in range(h):
        sy = y * sh // H
        row = (sh - 1 - sy) * sw * 3
        for c in cols:
            p = row + c
            out += bytes((pixels[p + 2], pixels[p + 1], pixels[p]))
    return bytes(out)


def screenshot(x, y, w, h):
    return subprocess.run(
        ["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
         "rgb:-"], capture_output=True, check=True).stdout


def check_picture(dump_path, mode, label):
    """Screenshot and painted picture agree, at a moment no tick came between."""
    wait_for(f"mode {mode} on screen", lambda: (d := read_dump(dump_path)) and d[0]["mode"] == mode)
    last = None
    for _ in range(10):
        before = read_dump(dump_path)
        info, pixels = before
        # The picture lies inside the client area (a 4:3 one at the opening shape is
        # two columns wider), less the last rows where the toolkit rounds the window's
        # corners.
        px, py, W, H = picture_rect(info)
        w = min(W, info["cw"] - px)
        h = min(H, info["ch"] - py - ROUNDED_CORNER_ROWS)
        shot = screenshot(info["x"] + px, info["y"] + py, w, h)
        after = read_dump(dump_path)
        if after is None or after[0]["tick"] != info["tick"]:
            continue
        want = expected_picture(info, pixels, w, h)
        if shot == want:
            print(f"ok: {label}: {w}x{h} picture of tick {info['tick']} matches the screen")
            return
        last = sum(a != b for a, b in zip(shot, want))
        if os.environ.get("E2E_DEBUG"):
            bad = [i // 3 for i in range(0, len(want), 3) if shot[i:i + 3] != want[i:i + 3]]
            print([(i % w, i // w, shot[i*3:i*3+3].hex(), want[i*3:i*3+3].hex()) for i in bad[:20]])
    raise AssertionError(f"{label}: screen and painted picture differ ({last} bytes)")


def window_geometry(window):
    info = run("xwininfo", "-id", window)
    value = {}
    for key, label in (("x", "Absolute upper-left X:"), ("y", "Absolute upper-left Y:"),
                       ("w", "Width:"), ("h", "Height:")):
        line = next(l for l in info.splitlines() if l.strip().startswith(label))
        value[key] = int(line.split(":")[1])
    return value


def check_source_window(dump_path, window):
    """The separate window shows the grabbed frame, unprocessed, stretched to its
    client area (with no window manager, the window is all client area). In the
    plain mode that is the painted picture too."""
    g = window_geometry(window)
    w, h = g["w"], g["h"] - ROUNDED_CORNER_ROWS
    last = None
    for _ in range(10):
        before = read_dump(dump_path)
        info, pixels = before
        shot = screenshot(g["x"], g["y"], w, h)
        after = read_dump(dump_path)
        if after is None or after[0]["tick"] != info["tick"]:
            continue
        want = expected_stretch(info, pixels, g["w"], g["h"], w, h)
        if shot == want:
            print(f"ok: source window: {w}x{h} frame of tick {info['tick']} matches the screen")
            return
        last = sum(a != b for a, b in zip(shot, want))
    raise AssertionError(f"source window and grabbed frame differ ({last} bytes)")


def check_no_camera_exit(program):
    """Nothing at the path answers: the message, then exit status 1."""
    proc = subprocess.Popen([program, "--device", "/dev/null"], stderr=subprocess.DEVNULL)
    try:
        press(window_named("Lumiflic", dialog=True), "Return")
        proc.wait(timeout=TIMEOUT)
        assert proc.returncode == 1, proc.returncode
        print("ok: no camera: the message, then exit status 1")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def main():
    program = sys.argv[1]
    if not os.environ.get("DISPLAY"):
        print("skipped: no display (./check runs the tests under Xvfb)")
        sys.exit(SKIPPED)
    for tool in ("xdotool", "xprop", "import"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, "output.bin")
        proc = subprocess.Popen([program, "--camera", "demo", "--dump-output", dump])
        try:
            # The driver's format dialog: YUY2 640 x 480, the second entry.
            press(window_named("ビデオ形式"), "Down", "Return")
            # The base prompt, then the notice of the second tick.
            press(window_named("Lumiflic", dialog=True), "Return")
            press(window_named("Lumiflic", dialog=True), "Return")
            wait_for("ticks", lambda: (d := read_dump(dump)) and d[0]["tick"] >= 4)
            info = read_dump(dump)[0]
            assert (info["width"], info["height"]) == (640, 480), info
            check_picture(dump, 0, "plain")

            frame = window_named("Lumiflic", dialog=False)
            press(frame, "Down")
            check_picture(dump, 1, "sepia by the down key")
            press(frame, "Up", "Up")
            check_picture(dump, 11, "engraving by the up key")

            # View menu: the afterimage, tenth of the effects.
            press(frame, "alt+v", *(["Down"] * 9), "Return")
            check_picture(dump, 9, "afterimage from the menu")
            press(frame, "Up")
            check_picture(dump, 8, "invisible man")

            # The source picture in its own window, and away again.
            press(frame, "alt+v", "Return")
            check_picture(dump, 0, "plain from the menu")
            press(frame, "alt+v", "Up", "Return")
            source = window_named("元画像")
            check_source_window(dump, source)
            press(frame, "alt+v", "Up", "Return")
            wait_for("the source window to go",
                     lambda: all(name != "元画像" for _, name, _ in windows()))
            check_picture(dump, 0, "plain after the source window")

            # File, Exit.
            press(frame, "alt+f", "x")
            proc.wait(timeout=TIMEOUT)
            assert proc.returncode == 0, proc.returncode
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    check_no_camera_exit(program)


if __name__ == "__main__":
    main()
