#!/usr/bin/env python3
"""Takes a photo and records a clip through the File menu's keys, on the demo
camera under a plain X server, with HOME and XDG_CONFIG_HOME in a scratch folder,
and looks for the files where a user would: the Pictures folder the user-dirs file
names, and ~/Videos, which it leaves unnamed. A second clip is left recording when
the window closes, and must be finished all the same.

    recording_e2e.py PATH-TO-lumiflic
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from demo_e2e import SKIPPED, TIMEOUT, press, read_dump, run, wait_for, window_named

# The demo camera's rate at 640x480: a recording follows the camera, not the
# window's 250 ms interval.
CAMERA_FPS = 30


def files_in(folder, extension):
    try:
        return sorted(f for f in os.listdir(folder) if f.endswith(extension))
    except FileNotFoundError:
        return []


def probe(path):
    """Codec, size, frame count and duration of a clip, as ffprobe reads it."""
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-show_entries",
         "stream=codec_name,width,height,nb_read_frames:format=format_name,duration",
         "-of", "json", path], capture_output=True, text=True, check=True).stdout
    data = json.loads(out)
    stream = data["streams"][0]
    return {"codec": stream["codec_name"], "width": stream["width"], "height": stream["height"],
            "frames": int(stream["nb_read_frames"]), "format": data["format"]["format_name"],
            "duration": float(data["format"]["duration"])}


def check_clip(path, seconds, label):
    info = probe(path)
    assert info["codec"] == "vp8" and "webm" in info["format"], info
    assert (info["width"], info["height"]) == (640, 480), info
    # The keys (or the signal) may each cost a moment either way, as they did three
    # 250 ms ticks; the clip is as long as it was recorded, in real time.
    assert abs(info["duration"] - seconds) <= 0.75, (label, info)
    # One frame a camera frame: a loaded machine may skip some (far above the 4 a
    # second of the default interval), never adds any. The rate itself is the
    # benchmark's (bench/camera-pace).
    rate = info["frames"] / info["duration"]
    assert 0.5 * CAMERA_FPS <= rate <= 1.05 * CAMERA_FPS, (label, info, rate)
    print(f"ok: {label}: {os.path.basename(path)}, {info['frames']} frames, "
          f"{info['duration']:.2f} s")


def main():
    program = sys.argv[1]
    if not os.environ.get("DISPLAY"):
        print("skipped: no display (./check runs the tests under Xvfb)")
        sys.exit(SKIPPED)
    for tool in ("xdotool", "xprop", "identify", "ffprobe"):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        config = os.path.join(tmp, "config")
        os.makedirs(home)
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_PICTURES_DIR="$HOME/Bilder"\n')
        pictures = os.path.join(home, "Bilder", "Lumiflic")
        videos = os.path.join(home, "Videos", "Lumiflic")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config)
        dump = os.path.join(tmp, "output.bin")

        def start():
            if os.path.exists(dump):
                os.remove(dump)
            proc = subprocess.Popen([program, "--camera", "demo", "--dump-output", dump], env=env)
            press(window_named("ビデオ形式"), "Down", "Return")
            press(window_named("Lumiflic", dialog=True), "Return")
            press(window_named("Lumiflic", dialog=True), "Return")
            wait_for("ticks", lambda: (d := read_dump(dump)) and d[0]["tick"] >= 4)
            return proc, window_named("Lumiflic", dialog=False)

        proc = None
        try:
            proc, frame = start()

            # A photo by its key.
            press(frame, "space")
            photos = wait_for("the photo", lambda: files_in(pictures, ".jpg"))
            size = run("identify", "-format", "%m %w %h", os.path.join(pictures, photos[0]))
            assert size == "JPEG 640 480", size
            print(f"ok: photo {photos[0]} in ~/Bilder/Lumiflic, {size}")

            # Three seconds of recording, started and stopped by the key.
            press(frame, "ctrl+r")
            wait_for("the clip's file", lambda: files_in(videos, ".webm"))
            time.sleep(3)
            press(frame, "ctrl+r")
            clip = os.path.join(videos, files_in(videos, ".webm")[0])
            wait_for("the finished clip", lambda: subprocess.run(
                ["ffprobe", "-v", "error", clip], capture_output=True).returncode == 0)
            check_clip(clip, 3, "clip by the key")

            # A recording the window's closing ends.
            press(frame, "ctrl+r")
            wait_for("the second clip's file", lambda: len(files_in(videos, ".webm")) == 2)
            time.sleep(1)
            press(frame, "alt+f", "x")
            proc.wait(timeout=TIMEOUT)
            assert proc.returncode == 0, proc.returncode
            second = [f for f in files_in(videos, ".webm") if f != os.path.basename(clip)]
            check_clip(os.path.join(videos, second[0]), 1, "clip ended by closing the window")

            # A logout or a shutdown (SIGTERM) and Ctrl+C in the terminal (SIGINT) end
            # a recording as closing the window does.
            for sig in (signal.SIGTERM, signal.SIGINT):
                before = set(files_in(videos, ".webm"))
                proc, frame = start()
                press(frame, "ctrl+r")
                wait_for("the clip's file", lambda: len(files_in(videos, ".webm")) > len(before))
                time.sleep(1)
                proc.send_signal(sig)
                proc.wait(timeout=TIMEOUT)
                assert proc.returncode == 0, (sig, proc.returncode)
                new = [f for f in files_in(videos, ".webm") if f not in before]
                check_clip(os.path.join(videos, new[0]), 1, f"clip ended by {sig.name}")

            # A closed terminal (SIGHUP) while a box is open: the box is answered and
            # the window closes.
            proc = subprocess.Popen([program, "--camera", "demo"], env=env)
            press(window_named("ビデオ形式"), "Down", "Return")
            window_named("Lumiflic", dialog=True)
            proc.send_signal(signal.SIGHUP)
            proc.wait(timeout=TIMEOUT)
            assert proc.returncode == 0, ("SIGHUP with a box open", proc.returncode)
            print("ok: SIGHUP with a box open closes the window")
        finally:
            if proc is not None and proc.poll() is None:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    main()
