#!/usr/bin/env python3
"""The native Windows program, cross-compiled and run under Wine.

Builds grindlor.exe with the mingw-w64 toolchain file, checks that it imports
only system DLLs and carries its resources, runs the platform layer's own
checks (check/platform_check.cpp), then runs the game in a private Wine
prefix inside a virtual X server: a Wine virtual desktop (set in the
registry, because a bare X screen cannot switch to 640 x 480 x 8), the gdi
renderer, and a private HOME whose .asoundrc points ALSA's default device at
a null sink so that the sound device opens. The real grindlor.exe is started
with wine directly (so its exit code is the game's), the title and a match
are photographed and compared with the replay tool's frames of the same
screens, keys are sent with xdotool, and Esc must end it with exit code 0.
A second run without the .asoundrc has no sound device at all: the game must
run silent. A last run without the virtual desktop, where the display mode
cannot be had, must show the start-up failure message and end with 0.

Exit code 0 on success, 1 on a failed check, 77 when the cross compiler,
Wine, Xvfb or xdotool are missing (scripts/install-packages.sh test installs
them; the test itself installs nothing).
Screenshots stay in --out.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
FRAME_W, FRAME_H = 640, 480
DESKTOP = "1024x768"
MINGW = "x86_64-w64-mingw32"
# What a program built for Windows may import: DLLs every Windows has.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "ddraw.dll", "dsound.dll",
               "winmm.dll", "msvcrt.dll", "advapi32.dll", "ole32.dll", "shell32.dll"}


# Nothing compiled is written beside the modules: the tree may be another
# user's, or read-only.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screen_checks import Failure, check, find_pil  # noqa: E402

find_pil("wine smoke test")
from PIL import Image, ImageChops, ImageGrab  # noqa: E402


def die_with_us():
    """Children that end when this script does, however it ends (a test
    timeout kills it outright): no game or X server is left running."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def wait_for(what, probe, timeout):
    """Calls probe until it gives something true; that is the result."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = probe()
        if result:
            return result
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


# ------------------------------------------------------------------- tools


def cross_compiler():
    return shutil.which(f"{MINGW}-g++-win32") or shutil.which(f"{MINGW}-g++")


def missing_tools():
    wanted = {"wine": shutil.which("wine"), "wineserver": shutil.which("wineserver"),
              "cross compiler": cross_compiler(),
              "windres": shutil.which(f"{MINGW}-windres"),
              "objdump": shutil.which(f"{MINGW}-objdump")}
    return [name for name, path in wanted.items() if not path]


# ------------------------------------------------------------ the program


def build_exe(source, build):
    toolchain = os.path.join(source, "cmake", "mingw-w64-x86_64.cmake")
    subprocess.run(["cmake", "-S", source, "-B", build, f"-DCMAKE_TOOLCHAIN_FILE={toolchain}",
                    "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    # As many jobs as this process may use cores (taskset), not the machine's.
    subprocess.run(["cmake", "--build", build, "-j", str(len(os.sched_getaffinity(0)))], check=True,
                   stdout=subprocess.DEVNULL)
    exe = os.path.join(build, "grindlor.exe")
    check(os.path.isfile(exe), "grindlor.exe is built")
    return exe, os.path.join(build, "grindlor-platform-check.exe")


def check_imports(exe):
    dump = subprocess.run([f"{MINGW}-objdump", "-p", exe], check=True, capture_output=True,
                          text=True).stdout
    dlls = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines()
            if "DLL Name:" in line}
    check(dlls and dlls <= SYSTEM_DLLS,
          f"the program imports only system DLLs ({', '.join(sorted(dlls))})")
    check({"ddraw.dll", "dsound.dll"} <= dlls, "it draws with DirectDraw and plays with DirectSound")


def check_resources(exe, work):
    """The resource compiler reads the program back as a resource script."""
    script = os.path.join(work, "resources.rc")
    subprocess.run([f"{MINGW}-windres", "-i", exe, "-O", "rc", "-o", script], check=True)
    with open(script, encoding="latin-1") as f:
        text = f.read()
    for name in ("SPRITES", "BACK", "INTROPIC"):
        check(f'"{name}" 2 /* RT_BITMAP */' in text, f"bitmap resource {name}")
    for name in ("SHOOT", "HIT", "BOUNCE", "EXPLODE", "BONUS", "INTRO"):
        check(f'"{name}" "WAV"' in text, f"sound resource {name} of type WAV")
    check('"GRINDLOR" 14 /* RT_GROUP_ICON */' in text and "Has 5 elements" in text,
          "group icon GRINDLOR with five images")
    menu = text[text.find("102 MENU"):]
    check(text.find("102 MENU") >= 0 and 'POPUP "&File"' in menu[:200]
          and 'MENUITEM "E&xit", 40001' in menu[:200],
          'menu 102: "&File" holding "E&xit" (40001)')


# -------------------------------------------------------------- reference


def stable_reference(frames):
    """The first frame, and a mask of the pixels that are the same in all."""
    first = frames[0]
    moving = Image.new("L", first.size, 0)
    for frame in frames[1:]:
        diff = ImageChops.difference(first, frame).convert("L").point(lambda v: 255 if v else 0)
        moving = ImageChops.lighter(moving, diff)
    return first, moving


def references(replay, work):
    """Title frames over the first ten seconds (what cycles or moves there is
    left out), and the first match frames under three mazes (what depends on
    the maze is left out): what remains must be on the screen."""
    title_ticks = list(range(3, 700, 23))
    folder = os.path.join(work, "reference")
    title, match = [], []
    for seed in (1, 2, 3):
        out = os.path.join(folder, str(seed))
        os.makedirs(out, exist_ok=True)
        script = os.path.join(out, "script.txt")
        with open(script, "w") as f:
            f.write("700 down SPACE\n701 up SPACE\n")
        ticks = (title_ticks if seed == 1 else []) + [710, 730]
        subprocess.run([replay, "--seed", str(seed), "--ticks", "740", "--input", script,
                        "--frames", out, "--frames-at", ",".join(map(str, ticks))],
                       check=True, stdout=subprocess.DEVNULL)
        load = lambda t: Image.open(os.path.join(out, f"{t:06d}.png")).convert("RGB")  # noqa: E731
        if seed == 1:
            title = [load(t) for t in title_ticks]
        match += [load(710), load(730)]
    return stable_reference(title), stable_reference(match)


def mismatches(frame, reference):
    expected, moving = reference
    diff = ImageChops.difference(expected, frame).convert("L").point(lambda v: 255 if v else 0)
    wrong = ImageChops.subtract(diff, moving)
    checked = moving.histogram()[0]
    return wrong.histogram()[255], checked


# ------------------------------------------------------------------ X, Wine


class Display:
    def __init__(self, work):
        read, write = os.pipe()
        self.log = open(os.path.join(work, "xvfb.log"), "w")
        # -noreset: a server that resets when its last client leaves turns
        # away a connection that comes in meanwhile ("Can't open display").
        # Between two runs nothing else is connected but the probes below,
        # each leaving again, and a Wine program started just then got no
        # display and ended without a window: about one connection in 150
        # here, while the probes come and go.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{DESKTOP}x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stdout=self.log,
            stderr=self.log, preexec_fn=die_with_us)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.name),
                              capture_output=True, text=True)

    def frame(self):
        return ImageGrab.grab(xdisplay=self.name).convert("RGB").crop((0, 0, FRAME_W, FRAME_H))

    def close(self):
        self.server.send_signal(signal.SIGTERM)
        try:
            self.server.wait(10)
        except subprocess.TimeoutExpired:
            self.server.kill()
        self.log.close()


class Wine:
    def __init__(self, work, display):
        self.prefix = os.path.join(work, "prefix")
        self.home = os.path.join(work, "home")
        os.makedirs(self.home)
        # The Wine server's socket folder goes below TMPDIR and the sound
        # library's below XDG_RUNTIME_DIR (else a folder of its own in the
        # system's temporary folder): both inside the work folder, removed
        # with it.
        temporary = os.path.join(work, "tmp")
        runtime = os.path.join(work, "runtime")
        os.makedirs(temporary)
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, HOME=self.home,
                        TMPDIR=temporary, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        DISPLAY=display.name)

    def run(self, *args, timeout=120):
        subprocess.run(list(args), env=self.env, check=True, timeout=timeout,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def make_prefix(self):
        cold = dict(self.env)
        cold.pop("DISPLAY")  # no windows while the prefix is made
        subprocess.run(["wineboot", "-i"], env=cold, check=True, timeout=180,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=cold, check=True, timeout=180)
        settings = [("HKCU\\Software\\Wine\\Explorer", "Desktop", "Default"),
                    ("HKCU\\Software\\Wine\\Explorer\\Desktops", "Default", DESKTOP),
                    ("HKCU\\Software\\Wine\\Direct3D", "renderer", "gdi")]
        for key, name, value in settings:
            self.run("wine", "reg", "add", key, "/v", name, "/d", value, "/f")
        self.run("wineserver", "-w")

    def sound_device(self, present):
        path = os.path.join(self.home, ".asoundrc")
        if present:
            with open(path, "w") as f:
                f.write("pcm.!default { type null }\n")
        elif os.path.exists(path):
            os.remove(path)

    def start(self, exe, log):
        return subprocess.Popen(["wine", exe], env=self.env, cwd=os.path.dirname(exe),
                                stdout=log, stderr=log, preexec_fn=die_with_us)

    def stop(self):
        """Ends every program of the prefix, and waits until the server has
        written its last and gone, so that the prefix can be removed."""
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=30)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)


# ------------------------------------------------------------------- runs


def still_running(game, log_path, what):
    """For a probe waiting on the game: one that has ended shows nothing any
    more, and says so at once, with what it printed."""
    if game.poll() is None:
        return
    with open(log_path, errors="replace") as f:
        printed = f.read()[-1500:].strip()
    raise Failure(f"{what}: the game ended (exit code {game.returncode}) before it showed;"
                  f" it printed: {printed or 'nothing'}")


def press(display, key, hold=0.3):
    """Held across several ticks: a tap can fall between two of them."""
    display.xdotool("keydown", key)
    time.sleep(hold)
    display.xdotool("keyup", key)


def run_game(exe, wine, display, refs, out, name, with_sound):
    title_ref, match_ref = refs
    wine.sound_device(with_sound)
    log_path = os.path.join(out, f"{name}.log")
    log = open(log_path, "w")
    game = wine.start(exe, log)
    try:
        def window():
            still_running(game, log_path, f"{name}: the game's window")
            return display.xdotool("search", "--name", "^Grindlor$").stdout.strip()
        wait_for("the game's window", window, 60)

        def showing(reference, what):
            def probe():
                still_running(game, log_path, f"{name}: {what}")
                frame = display.frame()
                wrong, checked = mismatches(frame, reference)
                return (frame, checked) if wrong == 0 and checked > 0 else None
            try:
                return wait_for(what, probe, 30)
            except Failure:
                if game.poll() is not None:
                    raise
                frame = display.frame()
                frame.save(os.path.join(out, f"{name}-failed.png"))
                wrong, checked = mismatches(frame, reference)
                raise Failure(f"{what}: {wrong} of {checked} steady pixels differ")

        title, checked = showing(title_ref, "title screen")
        title.save(os.path.join(out, f"{name}-title.png"))
        check(True, f"{name}: the title screen shows all {checked} steady pixels of the title")

        press(display, "space")
        match, checked = showing(match_ref, "match screen")
        match.save(os.path.join(out, f"{name}-match.png"))
        check(True, f"{name}: a key starts a match; its {checked} steady pixels (status strip,"
                    " tanks at their corners) as in the replay")

        press(display, "a", hold=0.4)
        time.sleep(0.2)
        fired = display.frame()
        fired.save(os.path.join(out, f"{name}-fired.png"))
        # A shell in flight, or one that already came back and cost a point.
        changed = ImageChops.difference(match, fired).getbbox()
        check(changed is not None, f"{name}: player 1's fire key puts a shell on the screen")

        if with_sound:
            lose_focus(wine, display, game, out)
        window = display.xdotool("search", "--name", "^Grindlor$").stdout.split()
        if window:
            display.xdotool("windowfocus", window[0])
            time.sleep(0.3)
        press(display, "Escape", hold=0.2)
        try:
            code = game.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure(f"{name}: Esc did not end the game")
        check(code == 0, f"{name}: Esc ends the game with exit code 0 (got {code})")
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
        log.close()
    if with_sound:
        # ALSA complains on stderr when it finds no device to open.
        with open(os.path.join(out, f"{name}.log"), errors="replace") as f:
            complaints = [line for line in f if line.startswith("ALSA lib")]
        check(not complaints, f"{name}: the sound device opened on the null sink")


def lose_focus(wine, display, game, out):
    """Another program in front takes the display away: the game gives up
    its mode and waits, and must still be there when that program is gone."""
    other = subprocess.Popen(["wine", "notepad"], env=wine.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, preexec_fn=die_with_us)
    try:
        front = wait_for("another program in front", lambda: display.xdotool(
            "search", "--onlyvisible", "--name", "Notepad").stdout.split(), 60)
        time.sleep(1)
        ImageGrab.grab(xdisplay=display.name).save(os.path.join(out, "sound-other-program.png"))
        check(game.poll() is None, "sound: the game outlives another program taking the front")
        display.xdotool("windowfocus", front[0])
        time.sleep(0.3)
        display.xdotool("keydown", "alt")
        display.xdotool("key", "F4")
        display.xdotool("keyup", "alt")
        other.wait(30)
    finally:
        if other.poll() is None:
            other.kill()
            other.wait()


def check_platform(program, wine, out):
    """The pass-through layer's own checks, on the real services."""
    wine.sound_device(True)
    result = subprocess.run(["wine", program], env=wine.env, cwd=os.path.dirname(program),
                            capture_output=True, text=True, errors="replace", timeout=120)
    with open(os.path.join(out, "platform-check.log"), "w") as f:
        f.write(result.stdout + result.stderr)
    for line in result.stdout.splitlines():
        print("  platform:", line.rstrip())
    check(result.returncode == 0, "the platform layer's checks pass under Wine")


def failure_run(exe, wine, display, out):
    """Without the virtual desktop the X screen cannot switch to 640 x 480 x 8:
    the one message the game ever shows, then exit code 0 once it is closed."""
    wine.run("wine", "reg", "delete", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/f")
    wine.run("wineserver", "-w")
    log_path = os.path.join(out, "no-mode.log")
    log = open(log_path, "w")
    game = wine.start(exe, log)
    try:
        def message_box():
            still_running(game, log_path, "the start-up failure message")
            found = display.xdotool("search", "--onlyvisible", "--name", "^Grindlor$").stdout
            for window in found.split():
                shape = display.xdotool("getwindowgeometry", "--shell", window).stdout
                fields = dict(line.split("=", 1) for line in shape.split() if "=" in line)
                if 0 < int(fields.get("WIDTH", 0)) < FRAME_W:
                    return window
            return None
        try:
            box = wait_for("the start-up failure message", message_box, 60)
        except Failure:
            ImageGrab.grab(xdisplay=display.name).save(os.path.join(out, "no-mode-failed.png"))
            raise
        ImageGrab.grab(xdisplay=display.name).save(os.path.join(out, "no-mode-message.png"))
        time.sleep(1)
        check(game.poll() is None, "no 640 x 480 x 8 mode: a message box waits for the player")
        display.xdotool("windowfocus", box)
        time.sleep(0.2)
        press(display, "Return")
        try:
            code = game.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("closing the message box did not end the program")
        check(code == 0, f"closing it ends the program with exit code 0 (got {code})")
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
        log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True, help="folder of the cross build")
    parser.add_argument("--replay", required=True, help="the replay tool (reference frames)")
    parser.add_argument("--out", required=True, help="screenshots go here")
    args = parser.parse_args()

    missing = missing_tools() + [t for t in ("Xvfb", "xdotool") if not shutil.which(t)]
    if missing:
        print("missing", ", ".join(missing) + ": scripts/install-packages.sh test installs them")
        return SKIP

    os.makedirs(args.out, exist_ok=True)
    started = time.monotonic()
    display = None
    wine = None
    # The private Wine prefix and HOME: a fresh folder of this run's own
    # (about 700 MB), removed at the end.
    work = tempfile.mkdtemp(prefix="grindlor-wine-")
    try:
        exe, platform_check = build_exe(args.source, args.build)
        check_imports(exe)
        check_resources(exe, args.out)
        refs = references(args.replay, args.out)

        display = Display(args.out)
        wine = Wine(work, display)
        wine.make_prefix()
        print(f"prefix ready after {time.monotonic() - started:.0f} s", flush=True)
        check_platform(platform_check, wine, args.out)
        run_game(exe, wine, display, refs, args.out, "sound", with_sound=True)
        run_game(exe, wine, display, refs, args.out, "silent", with_sound=False)
        failure_run(exe, wine, display, args.out)
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    except subprocess.SubprocessError as error:
        print("FAILED:", error)
        return 1
    finally:
        if wine:
            wine.stop()
        if display:
            display.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"done in {time.monotonic() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
