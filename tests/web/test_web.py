#!/usr/bin/python3
"""The web build in a real browser: build-web/ served from 127.0.0.1 and
opened in the system's headless Chromium, driven over its DevTools protocol
(cdp.py).

    test_web.py --web build-web --replay build/grindlor-replay [--shots DIR]

- a scripted run (?seed=7&script=...&stop=N) shows exactly the replay tool's
  frame N of the same seed and script, on the title, in a match and in the
  game over;
- real key presses leave the title and drive the yellow tank;
- a quick tap (press and release in one turn of the page) leaves the title;
- the browser's own meanings of F1, F3 and F5 do not fire;
- Web Audio gets sound after a shot, and silence before it;
- a hidden tab stops the ticks, and showing it again resumes them;
- Alt+Enter goes to the browser's full screen and back;
- Esc ends the game and any key starts it again;
- a demo whose display is lost holds every check in the page as in the
  replay tool, and stops on the replay tool's frame;
- `?computer=2` plays the red tank exactly as the replay tool's `--computer 2`, and on its own in a live page;
- a bad address is refused with a message naming what was wrong;
- the page names the game, says how to play and has the game's icon;
- the canvas fits the window whatever its size, scaled down on a narrow one;
- in full screen Esc reaches the game (its menu pauses the game), and the
  button still leaves full screen;
- on a touch screen against the computer the touch pad's stick and buttons
  are player 1's keys and F1, and a tap on fire fires; two players on a
  touch screen are told they need a keyboard, until a key is pressed; the
  menu's match against the computer shows the pad;
- the menu's Watch a demo lists the demos shipped with the page, and plays
  one at the game's own pace to its last frame, where "end of the demo"
  stands; its Esc menu pauses it, Restart plays it again and Quit goes back
  to the title menu.

The canvases of the title, a match and the game over are kept in --shots
(default: WEB/test-shots) to be looked at.
"""

import argparse
import base64
import functools
import http.server
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import re
import traceback
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cdp  # noqa: E402
from PIL import Image  # noqa: E402

SEED = 7
# The title for 30 slots, then player 1 turns left a little and fires into
# the maze until its own shells have knocked it out (slot 267); the banner
# shows from slot 368.
RUN_SCRIPT = """\
# seed 7: the title, a match, player 1 knocked out by its own shells
30 down SPACE
31 up SPACE
31 down D
45 up D
45 down A
"""
# A frame of each screen, and the first of the game over.
FRAME_SLOTS = {10: "title", 150: "match", 267: "game-over", 420: "game-over-banner"}

# A match whose window loses the focus, and the display with it, then gets
# both back; later the display goes again while the game plays. The demo
# the replay tool records of it checks slot 127, while the display is lost,
# and slot 191, after it came back.
LOST_SCRIPT = """\
# seed 7: a match, the focus and the display lost and given back
30 down SPACE
31 up SPACE
31 down R
100 deactivate
110 lose-surfaces
150 activate
170 lose-surfaces
"""
LOST_LAST_SLOT = 200

# The demo the menu's Watch a demo offers first.
WATCHED = "demos/match_player1_wins.demo"
# The game's pace: a tick every 15 ms.
TICKS_PER_SECOND = 1000 / 15
# The menu's rim, as the front end draws it.
MENU_RIM = (176, 132, 40)

# Player 1's tank at the start of a seed-7 match (the replay tool's state
# line: its sprite's top left corner on the screen), and the sprite's size.
TANK_SIZE = 39


class Server:
    """The web build at /, the tests' own files at /scripts/, on 127.0.0.1."""

    def __init__(self, web, scripts):
        web = os.path.abspath(web)
        scripts = os.path.abspath(scripts)

        class Handler(http.server.SimpleHTTPRequestHandler):
            def translate_path(self, path):
                clean = urllib.parse.urlsplit(path).path
                if clean.startswith("/scripts/"):
                    return os.path.join(scripts, os.path.basename(clean))
                return super().translate_path(path)

            def log_message(self, *args):
                pass

        handler = functools.partial(Handler, directory=web)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def canvas_image(page):
    """The canvas's own pixels, as the page holds them, as an RGB image."""
    url = page.evaluate("document.getElementById('screen').toDataURL('image/png')")
    data = base64.b64decode(url.split(",", 1)[1])
    return Image.open(io.BytesIO(data)).convert("RGB")


def changed_box(a, b):
    """The bounding box (left, top, right, bottom) of the pixels that differ."""
    from PIL import ImageChops
    return ImageChops.difference(a, b).getbbox()


def different_pixels(a, b):
    pa, pb = a.tobytes(), b.tobytes()
    return sum(1 for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3])


class Suite:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="grindlor-web-test.")
        self.scripts = os.path.join(self.work, "scripts")
        os.mkdir(self.scripts)
        self.shots = args.shots or os.path.join(args.web, "test-shots")
        os.makedirs(self.shots, exist_ok=True)
        self.server = Server(args.web, self.scripts)
        self.browser = cdp.Browser()
        self.passed = 0
        self.failed = 0

    def close(self):
        self.browser.close()
        self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def write_script(self, name, text):
        with open(os.path.join(self.scripts, name), "w") as f:
            f.write(text)
        return "/scripts/" + name

    def open(self, query, screen=None, touch=False):
        """The page at this address; on a screen of (width, height) CSS
        pixels, and a touch screen, when asked."""
        page = self.browser.new_page()
        if screen is not None:
            page.emulate(screen[0], screen[1], touch)
        page.navigate(self.server.url + "index.html" + query)
        return page

    def run(self, name, test):
        if self.args.only and self.args.only not in name:
            return
        page = None
        try:
            page = test()
            print("ok     %s" % name)
            self.passed += 1
        except Exception as error:  # one failing case does not stop the others
            print("FAILED %s: %s" % (name, error))
            if not isinstance(error, AssertionError):
                traceback.print_exc()
            self.failed += 1
        finally:
            if page is not None:
                errors = page.console_errors()
                page.close()
                if errors and name != "bad addresses are refused by name":
                    print("       (the page said: %s)" % "; ".join(errors))

    # --- the cases ---------------------------------------------------------

    def replay_frames(self, script):
        frames = os.path.join(self.work, "frames")
        subprocess.run([self.args.replay, "--seed", str(SEED), "--ticks", str(max(FRAME_SLOTS) + 1),
                        "--input", script, "--frames", frames, "--frames-at",
                        ",".join(str(n) for n in sorted(FRAME_SLOTS))], check=True)
        return {n: Image.open(os.path.join(frames, "%06d.png" % n)).convert("RGB")
                for n in FRAME_SLOTS}

    def test_frames(self):
        url = self.write_script("run.txt", RUN_SCRIPT)
        expected = self.replay_frames(os.path.join(self.scripts, "run.txt"))
        page = None
        for slot, screen in sorted(FRAME_SLOTS.items()):
            if page is not None:
                page.close()
            page = self.open("?seed=%d&script=%s&stop=%d" % (SEED, url, slot))
            page.wait_for("document.title === 'stopped %d'" % slot, timeout=60)
            size = page.evaluate("[document.getElementById('screen').width,"
                                 " document.getElementById('screen').height]")
            assert size == [640, 480], "the canvas is %r, not the frame's own 640 x 480" % size
            shown = canvas_image(page)
            shown.save(os.path.join(self.shots, "%s.png" % screen))
            if shown.tobytes() != expected[slot].tobytes():
                expected[slot].save(os.path.join(self.shots, "%s-expected.png" % screen))
                raise AssertionError("slot %d (%s): %d pixels differ from the replay tool's frame"
                                     % (slot, screen, different_pixels(shown, expected[slot])))
        # The page's view of it: a screenshot of the page itself, for eyes.
        with open(os.path.join(self.shots, "page-game-over.png"), "wb") as f:
            f.write(page.screenshot())
        return page

    def test_lost_display_checks(self):
        """A demo's checks of a lost display hold in the page as in the replay
        tool: its hash reads the lost display as the replay tool's does."""
        script = os.path.join(self.scripts, "lost.txt")
        demo = os.path.join(self.scripts, "lost.demo")
        with open(script, "w") as f:
            f.write(LOST_SCRIPT)
        subprocess.run([self.args.replay, "--seed", str(SEED), "--ticks", str(LOST_LAST_SLOT + 1),
                        "--input", script, "--record", demo], check=True)
        with open(demo) as f:
            checked = [line.split()[0] for line in f if " check " in line]
        assert "127" in checked and "191" in checked, \
            "the demo checks slots %s, not 127 (display lost) and 191" % checked
        frames = os.path.join(self.work, "lost-frames")
        subprocess.run([self.args.replay, "--input", demo, "--frames", frames,
                        "--frames-at", str(LOST_LAST_SLOT)], check=True)
        expected = Image.open(os.path.join(frames, "%06d.png" % LOST_LAST_SLOT)).convert("RGB")
        # The demo says its seed and its length: the page stops after its last slot.
        page = self.open("?script=/scripts/lost.demo")
        page.wait_for("document.title.indexOf('stopped') == 0 || "
                      "document.title.indexOf('out of step') == 0", timeout=60)
        title = page.evaluate("document.title")
        assert title == "stopped %d" % LOST_LAST_SLOT, "the page: %s" % title
        shown = canvas_image(page)
        if shown.tobytes() != expected.tobytes():
            shown.save(os.path.join(self.shots, "lost-display.png"))
            raise AssertionError("%d pixels differ from the replay tool's frame %d"
                                 % (different_pixels(shown, expected), LOST_LAST_SLOT))
        return page

    # Without the title's menu, the page's keys are the game's own.
    def started(self, query="?seed=%d&menu=0" % SEED, screen=None, touch=False):
        page = self.open(query, screen, touch)
        page.wait_for("grindlor.shown() > 0 && grindlor.ticks() > 5")
        return page

    def press(self, page, key, code, vk, hold=0.05):
        page.key("keyDown", key, code, vk)
        time.sleep(hold)
        page.key("keyUp", key, code, vk)

    def wait_ticks(self, page, count):
        start = page.evaluate("grindlor.ticks()")
        page.wait_for("grindlor.ticks() >= %d" % (start + count))

    def test_keys_drive_the_tank(self):
        page = self.started()
        title = canvas_image(page)
        self.press(page, " ", "Space", 32)
        self.wait_ticks(page, 5)
        match = canvas_image(page)
        box = changed_box(title, match)
        assert box is not None and box[2] - box[0] > 600, \
            "a key on the title did not start the match (changed: %r)" % (box,)
        # Player 1 drives forward for a while.
        state = self.replay_state("0 down SPACE\n1 up SPACE\n", 3)
        x, y = state["tanks"][0]["x"], state["tanks"][0]["y"]
        self.press(page, "r", "KeyR", 82, hold=0.4)
        self.wait_ticks(page, 3)
        driven = canvas_image(page)
        with open(os.path.join(self.shots, "page-match.png"), "wb") as f:
            f.write(page.screenshot())
        box = changed_box(match, driven)
        assert box is not None, "holding R changed nothing on the screen"
        reach = 80  # the tank's 0.4 s of driving, and its sprite
        assert box[0] <= x + TANK_SIZE and box[2] >= x and box[1] <= y + TANK_SIZE and box[3] >= y, \
            "what changed (%r) is not where the yellow tank stood (%d, %d)" % (box, x, y)
        assert box[0] >= x - reach and box[2] <= x + TANK_SIZE + reach and \
            box[1] >= y - reach and box[3] <= y + TANK_SIZE + reach, \
            "more changed (%r) than the yellow tank around (%d, %d)" % (box, x, y)
        return page

    def test_quick_tap_leaves_the_title(self):
        """A key pressed and let go in one turn of the page, inside one slot,
        still counts: the release reaches the game a slot after the press."""
        page = self.started()
        title = canvas_image(page)
        page.evaluate("['keydown', 'keyup'].forEach(function (type) {"
                      " window.dispatchEvent(new KeyboardEvent(type,"
                      " {key: ' ', code: 'Space', bubbles: true})); })")
        self.wait_ticks(page, 5)
        box = changed_box(title, canvas_image(page))
        assert box is not None and box[2] - box[0] > 600, \
            "a tap on the title did not start the match (changed: %r)" % (box,)
        return page

    def replay_state(self, script, ticks):
        import json
        path = os.path.join(self.work, "state.txt")
        with open(path, "w") as f:
            f.write(script)
        out = subprocess.run([self.args.replay, "--seed", str(SEED), "--ticks", str(ticks),
                              "--input", path, "--state", "--no-sound"], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
        return json.loads(out.splitlines()[-1])

    def test_browser_keys_are_the_games(self):
        page = self.started()
        page.evaluate("window.seen = []; window.addEventListener('keydown', function (e) {"
                      " seen.push(e.key + ':' + e.defaultPrevented); });")
        for key, vk in (("F1", 0x70), ("F3", 0x72), ("F5", 0x74)):
            self.press(page, key, key, vk)
        seen = page.evaluate("seen")
        assert seen == ["F1:true", "F3:true", "F5:true"], \
            "the browser's own meaning was left to: %r" % seen
        page.wait_for("grindlor.ticks() > 0")  # F1 started a match; the page lives on
        return page

    def test_sound_after_a_shot(self):
        page = self.started()
        assert page.evaluate("grindlor.audioState()") == "suspended", \
            "sound started before any key or click"
        assert not page.evaluate("document.getElementById('hint').hidden"), \
            "nothing says how to start the sound"
        self.press(page, " ", "Space", 32)  # the first key: sound may start; the match starts
        page.wait_for("grindlor.audioState() === 'running'")
        page.wait_for("document.getElementById('hint').hidden", timeout=2)
        time.sleep(0.5)
        page.evaluate("grindlor.resetAudioPeak()")
        time.sleep(0.4)
        quiet = page.evaluate("grindlor.audioPeak()")
        assert quiet == 0, "a match nobody plays is not silent (peak %d)" % quiet
        self.press(page, "a", "KeyA", 65)
        page.wait_for("grindlor.audioPeak() > 1000", timeout=5)
        return page

    def test_hidden_tab_stops_ticks(self):
        page = self.started()
        window = self.browser.call("Browser.getWindowForTarget", {"targetId": page.target})
        set_state = lambda state: self.browser.call(  # noqa: E731
            "Browser.setWindowBounds",
            {"windowId": window["windowId"], "bounds": {"windowState": state}})
        set_state("minimized")
        page.wait_for("document.visibilityState === 'hidden'")
        # The tick under way when the tab went ends first; a hidden tab's
        # timers run at most once a second.
        time.sleep(1.5)
        held = page.evaluate("grindlor.ticks()")
        time.sleep(1.5)
        assert page.evaluate("grindlor.ticks()") == held, "the game ticked in a hidden tab"
        set_state("normal")
        page.wait_for("grindlor.ticks() > %d + 20" % held, timeout=10)
        return page

    def alt_enter(self, page):
        page.key("keyDown", "Alt", "AltLeft", 18, modifiers=1)
        page.key("keyDown", "Enter", "Enter", 13, modifiers=1)
        page.key("keyUp", "Enter", "Enter", 13, modifiers=1)
        page.key("keyUp", "Alt", "AltLeft", 18)

    def test_alt_enter_is_full_screen(self):
        page = self.started()
        self.alt_enter(page)
        page.wait_for("document.fullscreenElement !== null")
        self.alt_enter(page)
        page.wait_for("document.fullscreenElement === null")
        self.wait_ticks(page, 5)  # and the game goes on
        return page

    def test_escape_ends_and_a_key_restarts(self):
        page = self.started()
        self.press(page, "Escape", "Escape", 27)
        page.wait_for("!grindlor.running()")
        line = page.evaluate("document.getElementById('line').textContent")
        assert "ended" in line, "the page says %r when the game has ended" % line
        self.press(page, "x", "KeyX", 88)
        page.wait_for("grindlor.running() && grindlor.ticks() > 5")
        # A fresh game: the title again, not the match the key might have started.
        assert page.evaluate("grindlor.ticks()") < 200
        return page

    def test_computer_plays(self):
        """?computer=2 plays the red tank as the replay tool's --computer 2 does,
        pixel for pixel; and in a live page it drives on its own."""
        slot = 500
        url = self.write_script("computer.txt", "0 down SPACE\n1 up SPACE\n")
        frames = os.path.join(self.work, "computer-frames")
        subprocess.run([self.args.replay, "--seed", str(SEED), "--ticks", str(slot + 1),
                        "--input", os.path.join(self.scripts, "computer.txt"), "--computer", "2",
                        "--frames", frames, "--frames-at", str(slot)], check=True)
        expected = Image.open(os.path.join(frames, "%06d.png" % slot)).convert("RGB")
        page = self.open("?seed=%d&computer=2&script=%s&stop=%d" % (SEED, url, slot))
        page.wait_for("document.title === 'stopped %d'" % slot, timeout=60)
        shown = canvas_image(page)
        if shown.tobytes() != expected.tobytes():
            shown.save(os.path.join(self.shots, "computer.png"))
            raise AssertionError("%d pixels differ from the replay tool's --computer 2 frame"
                                 % different_pixels(shown, expected))
        page.close()
        page = self.started("?seed=%d&computer=2" % SEED)
        self.press(page, " ", "Space", 32)
        self.wait_ticks(page, 5)
        start = canvas_image(page)
        self.wait_ticks(page, 300)
        moved = changed_box(start.crop((480, 320, 640, 480)), canvas_image(page).crop((480, 320, 640, 480)))
        assert moved is not None, "nobody at the keys, the red tank did not move"
        return page

    def test_menu_starts_a_match_against_the_computer(self):
        """With keys only: the menu over the title, Down, Enter on "Against the
        computer", Enter on "Normal"; the red tank drives itself."""
        page = self.started("?seed=%d" % SEED)
        title = canvas_image(page)
        rim = sum(1 for p in title.crop((200, 270, 440, 470)).getdata() if p == (176, 132, 40))
        assert rim > 200, "no menu over the title (%d pixels of its rim)" % rim
        for key, code, vk in (("ArrowDown", "ArrowDown", 40), ("Enter", "Enter", 13), ("Enter", "Enter", 13)):
            self.press(page, key, code, vk)
            self.wait_ticks(page, 3)
        self.wait_ticks(page, 5)
        start = canvas_image(page)
        box = changed_box(title, start)
        assert box is not None and box[2] - box[0] > 600, "the match did not start (changed: %r)" % (box,)
        with open(os.path.join(self.shots, "page-menu-match.png"), "wb") as f:
            f.write(page.screenshot())
        self.wait_ticks(page, 300)
        moved = changed_box(start.crop((480, 320, 640, 480)), canvas_image(page).crop((480, 320, 640, 480)))
        assert moved is not None, "the red tank did not drive itself"
        return page

    def test_page_around_the_canvas(self):
        page = self.started()
        name = page.evaluate("document.querySelector('h1').textContent.trim()")
        assert name == "Grindlor", "the page's heading is %r" % name
        help_text = page.evaluate("document.getElementById('help').textContent")
        for words in ("R forward", "C back", "D G turn", "A fire", "Return fire",
                      "F1 new match", "F2 sound", "F3 stereo"):
            assert words in " ".join(help_text.split()), "how to play lacks %r: %r" % (words, help_text)
        # Each icon the page names loads, at the size it says.
        icons = page.evaluate(
            "Promise.all(Array.prototype.map.call(document.querySelectorAll('link[rel=icon]'),"
            " function (link) { return new Promise(function (done) {"
            "  var image = new Image();"
            "  image.onload = function () { done([link.getAttribute('sizes'),"
            "   image.naturalWidth + 'x' + image.naturalHeight]); };"
            "  image.onerror = function () { done([link.getAttribute('sizes'), 'not loaded']); };"
            "  image.src = link.href; }); }))", await_promise=True)
        assert sorted(icons) == [["32x32", "32x32"], ["64x64", "64x64"]], "the icons: %r" % icons
        return page

    def canvas_box(self, page):
        return page.evaluate(
            "(function () { var c = document.getElementById('screen').getBoundingClientRect(),"
            " s = document.getElementById('stage').getBoundingClientRect();"
            " return {left: c.left, top: c.top, right: c.right, bottom: c.bottom,"
            "  width: c.width, height: c.height, stageWidth: s.width, stageHeight: s.height,"
            "  stageTop: s.top, viewWidth: innerWidth, viewHeight: innerHeight,"
            "  smooth: document.getElementById('screen').classList.contains('smooth')}; })()")

    def test_canvas_fits_the_window(self):
        """Whatever the window's size the whole canvas is in view, 4:3: by a
        whole factor where it fits twice, else as large as fits, smoothed
        only when smaller than its own size. One page, resized in turn."""
        cases = [
            # (width, height), what decides the size, the whole factor or None
            ((480, 800), "width", None),
            ((800, 480), "height", None),
            ((1000, 700), "height", None),
            ((1400, 1100), None, 2),
            ((480, 800), "width", None),  # and back: a resize lays it out again
        ]
        page = self.started(screen=cases[0][0])
        wrong = []
        for (width, height), bound, factor in cases:
            page.emulate(width, height)
            page.wait_for("innerWidth === %d && innerHeight === %d" % (width, height))
            time.sleep(0.1)
            box = self.canvas_box(page)
            where = "%dx%d" % (width, height)
            if box["left"] < 0 or box["top"] < 0 or box["right"] > width + 0.5 or \
                    box["bottom"] > height + 0.5:
                wrong.append("%s: the canvas %r is not wholly in view" % (where, box))
            if abs(box["width"] * 3 - box["height"] * 4) > 2:
                wrong.append("%s: the canvas is %gx%g, not 4:3" % (where, box["width"], box["height"]))
            if bound == "width" and abs(box["width"] - box["stageWidth"]) > 0.5:
                wrong.append("%s: the canvas is %g wide in a stage %g wide"
                             % (where, box["width"], box["stageWidth"]))
            if bound == "height" and abs(box["height"] - box["stageHeight"]) > 0.5:
                wrong.append("%s: the canvas is %g high in a stage %g high"
                             % (where, box["height"], box["stageHeight"]))
            if factor and (box["width"], box["height"]) != (640 * factor, 480 * factor):
                wrong.append("%s: the canvas is %gx%g, not %d times 640x480"
                             % (where, box["width"], box["height"], factor))
            if box["smooth"] != (box["width"] < 640):
                wrong.append("%s: the canvas %g wide is %s" % (
                    where, box["width"], "smoothed" if box["smooth"] else "not smoothed"))
            if width == 480:
                with open(os.path.join(self.shots, "page-narrow.png"), "wb") as f:
                    f.write(page.screenshot())
        assert not wrong, "; ".join(wrong)
        return page

    def test_escape_in_full_screen(self):
        """In full screen Esc is the game's key (the keyboard locked), not the
        browser's way out: in a match it opens the menu, which pauses the
        game, and closes it again; the button leaves full screen."""
        page = self.started("?seed=%d" % SEED)
        self.press(page, "Enter", "Enter", 13)  # the title menu's Two players
        self.wait_ticks(page, 5)
        page.click(*page.centre("fullscreen"))
        page.wait_for("document.fullscreenElement !== null")
        page.wait_for("grindlor.escapeLocked()", timeout=5)
        self.press(page, "Escape", "Escape", 27)
        page.wait_for("grindlor.keys().indexOf('down Escape') >= 0", timeout=5)
        time.sleep(0.3)
        held = page.evaluate("grindlor.ticks()")
        time.sleep(0.5)
        assert page.evaluate("document.fullscreenElement !== null"), "Esc left full screen"
        assert page.evaluate("grindlor.ticks()") == held, "the game went on: Esc opened no menu"
        self.press(page, "Escape", "Escape", 27)
        page.wait_for("grindlor.ticks() > %d + 10" % held, timeout=5)
        page.click(*page.centre("fullscreen"))
        page.wait_for("document.fullscreenElement === null")
        # The page hears of it a moment later (fullscreenchange).
        try:
            page.wait_for("!grindlor.escapeLocked()", timeout=2)
        except cdp.CdpError:
            raise AssertionError("Esc stayed locked out of full screen")
        return page

    def yellow_row(self, image):
        """Where a seed-7 match's yellow tank stands and fires along, away
        from where the red tank starts."""
        return image.crop((0, 20, 400, 100))

    def test_touch_pad_fires(self):
        """Against the computer on a touch screen, a tap on the pad's fire
        button is player 1's A: on the title it starts the match, in the
        match a shell flies from the yellow tank. Each tap is a quick one,
        the finger down and up back to back."""
        page = self.started("?seed=%d&computer=2" % SEED, screen=(480, 800), touch=True)
        shown = page.evaluate("[document.getElementById('pad').hidden,"
                              " document.getElementById('notice').hidden]")
        assert shown == [False, True], "pad hidden, notice hidden: %r" % shown
        box = self.canvas_box(page)
        pad_top = page.evaluate("document.getElementById('stick').getBoundingClientRect().top")
        assert pad_top >= box["bottom"], "the pad (top %g) covers the picture (bottom %g)" % (
            pad_top, box["bottom"])
        fire = page.centre("fire")

        def tap():
            page.touch("touchStart", [fire])
            page.touch("touchEnd")

        title = canvas_image(page)
        tap()
        self.wait_ticks(page, 5)
        match = canvas_image(page)
        changed = changed_box(title, match)
        assert changed is not None and changed[2] - changed[0] > 600, \
            "a tap on fire did not start the match (changed: %r)" % (changed,)
        # The row stands still before the shot (a tap that started the
        # match may have fired already, if its finger stayed into the match:
        # that shell flies out of the row first).
        before = match
        for _ in range(12):
            self.wait_ticks(page, 20)
            earlier, before = before, canvas_image(page)
            if changed_box(self.yellow_row(earlier), self.yellow_row(before)) is None:
                break
        else:
            raise AssertionError("the yellow tank's row kept changing with nobody firing")
        tap()
        self.wait_ticks(page, 15)
        after = canvas_image(page)
        with open(os.path.join(self.shots, "page-touch.png"), "wb") as f:
            f.write(page.screenshot())
        changed = changed_box(self.yellow_row(before), self.yellow_row(after))
        assert changed is not None, "a tap on fire fired no shell"
        keys = page.evaluate("grindlor.keys()")
        assert keys == ["down KeyA", "up KeyA"] * 2, "the keys handed to the game: %r" % keys
        return page

    def test_touch_pad_keys(self):
        """The stick's directions are player 1's driving keys, each pressed
        once and let go when the finger lifts or moves away; the small
        button is F1, a new match."""
        page = self.started("?seed=%d&computer=2" % SEED, screen=(480, 800), touch=True)
        cases = [
            # where the finger goes (across, down the button), what goes down
            ([(0.5, 0.1)], ["down KeyR"]),
            ([(0.5, 0.9)], ["down KeyC"]),
            ([(0.1, 0.5)], ["down KeyD"]),
            ([(0.9, 0.5)], ["down KeyG"]),
            ([(0.15, 0.15)], ["down KeyR", "down KeyD"]),
            ([(0.85, 0.85)], ["down KeyC", "down KeyG"]),
            ([(0.5, 0.5)], []),  # the middle: nothing
            # a finger sliding from forward to forward and right, to right
            ([(0.5, 0.1), (0.85, 0.15), (0.9, 0.5)],
             ["down KeyR", "down KeyG", "up KeyR"]),
            ([(0.5, 0.5)], ["down F1"], "newmatch"),
        ]
        wrong = []
        for path, downs, *button in cases:
            given = len(page.evaluate("grindlor.keys()"))
            points = [page.centre(button[0] if button else "stick", fx, fy) for fx, fy in path]
            page.touch("touchStart", points[:1])
            for point in points[1:]:
                page.touch("touchMove", [point])
            time.sleep(0.05)
            pressed = page.evaluate("grindlor.keys()")[given:]
            page.touch("touchEnd")
            time.sleep(0.05)
            keys = page.evaluate("grindlor.keys()")[given:]
            released = keys[len(pressed):]
            held = [k for k in pressed if k.startswith("down ")]
            for k in pressed:
                if k.startswith("up "):
                    held.remove("down " + k[3:])
            if pressed != downs or sorted(released) != sorted("up " + k[5:] for k in held):
                wrong.append("%r: pressed %r, released %r" % (path, pressed, released))
        assert not wrong, "; ".join(wrong)
        page.close()
        # With the computer at the yellow tank the pad plays the red one.
        page = self.started("?seed=%d&computer=1" % SEED, screen=(480, 800), touch=True)
        page.touch("touchStart", [page.centre("stick", 0.5, 0.1)])
        page.touch("touchEnd")
        page.touch("touchStart", [page.centre("fire")])
        page.touch("touchEnd")
        time.sleep(0.05)
        keys = page.evaluate("grindlor.keys()")
        assert keys == ["down ArrowUp", "up ArrowUp", "down Enter", "up Enter"], \
            "the red tank's pad handed the game %r" % keys
        return page

    def test_touch_two_players_need_a_keyboard(self):
        page = self.started(screen=(480, 800), touch=True)
        state = page.evaluate("[document.getElementById('pad').hidden,"
                              " document.getElementById('notice').hidden,"
                              " document.getElementById('notice').textContent,"
                              " document.getElementById('against').getAttribute('href')]")
        assert state[0] and not state[1], "pad hidden, notice hidden: %r" % state[:2]
        assert "need a keyboard" in state[2], "the notice says %r" % state[2]
        assert state[3] == "?computer=2&seed=%d" % SEED, "the notice's link is %r" % state[3]
        # A key says there is a keyboard after all: the notice goes.
        self.press(page, " ", "Space", 32)
        page.wait_for("document.getElementById('notice').hidden", timeout=2)
        return page

    def keys(self, page, names):
        """Presses the named keys one after the other (the game may be held
        under a menu: they go a moment apart, not ticks apart)."""
        codes = {"Down": ("ArrowDown", "ArrowDown", 40), "Enter": ("Enter", "Enter", 13),
                 "Escape": ("Escape", "Escape", 27), "Space": (" ", "Space", 32)}
        for name in names:
            self.press(page, *codes[name])
            time.sleep(0.1)

    def held(self, page):
        """Whether the game's ticks stand still."""
        before = page.evaluate("grindlor.ticks()")
        time.sleep(0.3)
        return page.evaluate("grindlor.ticks()") == before

    def test_watch_a_demo_from_the_menu(self):
        """The title menu's Watch a demo lists the shipped demos with their
        lengths; Enter on the first plays it at the game's pace, to the
        replay tool's last frame of it, with "end of the demo" over the
        game's prompt."""
        folder = os.path.join(self.args.web, "demos")
        ticks = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name)) as f:
                ticks["demos/" + name] = int(re.search(r"^# ticks (\d+)", f.read(), re.M).group(1))
        page = self.started("?seed=%d" % SEED)
        demos = page.evaluate("grindlor.demos()")
        listed = {d["path"]: d["length"] for d in demos}
        lengths = {path: "%d:%02d" % divmod(n * 15 // 1000, 60) for path, n in ticks.items()}
        assert listed == lengths, "the menu lists %r, the page has %r" % (listed, lengths)
        assert demos[0]["path"] == WATCHED and all(d["label"] for d in demos), demos
        title = canvas_image(page)
        self.keys(page, ["Down", "Down", "Enter"])  # Watch a demo
        # The list's panel is taller than the title menu's, a line a demo.
        rims = [sum(1 for p in image.crop((150, 250, 490, 450)).getdata() if p == MENU_RIM)
                for image in (title, canvas_image(page))]
        assert rims[1] > rims[0] + 100, "no list of demos in place of the menu (rim pixels %r)" % rims
        self.keys(page, ["Enter"])
        page.wait_for("location.search === %r" % ("?watch=" + urllib.parse.quote(WATCHED, safe="")))
        page.wait_for("grindlor.ticks() > 10")
        start, at = page.evaluate("grindlor.ticks()"), time.monotonic()
        time.sleep(2)
        rate = (page.evaluate("grindlor.ticks()") - start) / (time.monotonic() - at)
        assert 0.8 * TICKS_PER_SECOND < rate < 1.2 * TICKS_PER_SECOND, \
            "the demo went at %.1f ticks a second" % rate
        length = ticks[WATCHED]
        page.wait_for("grindlor.ticks() >= %d" % length, timeout=length / TICKS_PER_SECOND + 10)
        time.sleep(0.3)
        assert page.evaluate("grindlor.ticks()") == length, "the game went on past the demo's end"
        shown = canvas_image(page)
        shown.save(os.path.join(self.shots, "watch-end.png"))
        frames = os.path.join(self.work, "watch-frames")
        subprocess.run([self.args.replay, "--input", os.path.join(folder, os.path.basename(WATCHED)),
                        "--frames", frames, "--frames-at", str(length - 1)], check=True,
                       stderr=subprocess.DEVNULL)
        expected = Image.open(os.path.join(frames, "%06d.png" % (length - 1))).convert("RGB")
        # The arena above and below what the front end writes over it is the
        # demo's last frame; where the game says PRESS F1 the page's panel
        # says the demo has ended.
        for region in ((0, 30, 640, 260), (0, 340, 640, 480)):
            if shown.crop(region).tobytes() != expected.crop(region).tobytes():
                raise AssertionError("the watch's last frame is not the demo's: %d pixels differ in %r"
                                     % (different_pixels(shown.crop(region), expected.crop(region)), region))
        prompt = (160, 260, 480, 292)
        rim = [sum(1 for p in image.crop(prompt).getdata() if p == MENU_RIM) for image in (shown, expected)]
        assert rim[0] > 200 and rim[1] == 0, "no \"end of the demo\" over the prompt (rim pixels %r)" % rim
        return page

    def test_watching_menu(self):
        """Space pauses the watch and goes on again; Esc opens the watching
        menu, the demo held under it; Resume goes on, Restart plays it again
        from its start, Quit is the title menu."""
        page = self.open("?watch=" + WATCHED)
        page.wait_for("grindlor.shown() > 0 && grindlor.ticks() > 100")
        self.keys(page, ["Space"])
        assert self.held(page), "Space did not pause the demo"
        self.keys(page, ["Space"])
        assert not self.held(page), "Space again did not go on"
        # The key let the sound start: the demo's match is heard.
        page.evaluate("grindlor.resetAudioPeak()")
        time.sleep(1)
        assert page.evaluate("grindlor.audioPeak()") > 0, "the demo watched was not heard"
        self.keys(page, ["Escape"])
        assert self.held(page), "the demo went on under its menu"
        canvas_image(page).save(os.path.join(self.shots, "watch-menu.png"))
        self.keys(page, ["Enter"])  # Resume
        assert not self.held(page), "Resume did not go on"
        page.evaluate("window.before = grindlor.ticks()")
        self.keys(page, ["Escape", "Down", "Enter"])  # Restart
        page.wait_for("window.before === undefined && grindlor.ticks() > 5")
        assert page.evaluate("location.search") == "?watch=" + urllib.parse.quote(WATCHED, safe="")
        assert page.evaluate("grindlor.ticks()") < 100, "Restart did not start the demo again"
        self.keys(page, ["Escape", "Down", "Down", "Enter"])  # Quit
        page.wait_for("location.search === '' && grindlor.ticks() > 5")
        title = canvas_image(page)
        rim = sum(1 for p in title.crop((200, 270, 440, 470)).getdata() if p == MENU_RIM)
        assert rim > 200, "Quit did not go back to the title menu (%d pixels of its rim)" % rim
        assert not self.held(page)
        return page

    def test_touch_pad_after_the_menu(self):
        """On a touch screen the title menu's match against the computer
        shows the pad, which plays the tank at the keys."""
        page = self.started("?seed=%d" % SEED, screen=(480, 800), touch=True)
        hidden = "[document.getElementById('pad').hidden, document.getElementById('notice').hidden]"
        assert page.evaluate(hidden) == [True, False], "pad hidden, notice hidden: %r" % page.evaluate(hidden)
        self.keys(page, ["Down", "Enter", "Enter"])  # against the computer, normal, as yellow
        assert page.evaluate(hidden) == [False, True], "pad hidden, notice hidden: %r" % page.evaluate(hidden)
        given = len(page.evaluate("grindlor.keys()"))
        page.touch("touchStart", [page.centre("fire")])
        page.touch("touchEnd")
        time.sleep(0.05)
        keys = page.evaluate("grindlor.keys()")[given:]
        assert keys == ["down KeyA", "up KeyA"], "the pad handed the game %r" % keys
        return page

    def test_bad_addresses(self):
        bad = self.write_script("bad.txt", "0 down SPACE\n5 down NOPE\n")
        cases = [
            ("?seed=abc", "?seed=abc: the seed is a whole number from 0 to 4294967295"),
            ("?seed=4294967296", "?seed=4294967296: the seed is a whole number"),
            ("?seed=-1", "?seed=-1: the seed is a whole number"),
            ("?script=/scripts/missing.txt", "?script=/scripts/missing.txt: the server answered 404"),
            ("?script=http://elsewhere.invalid/run.txt", "the script must come from this site"),
            ("?script=%s" % bad, "?script=%s: line 2: unknown key" % bad),
            ("?script=%s&stop=x" % bad, "line 2: unknown key"),
            ("?stop=5", "?stop= wants ?script="),
            ("?computer=3", "?computer=3: the player is 1 (yellow) or 2 (red)"),
            ("?computer=2:9", "?computer=2:9: "),
            # only the demos the page ships are fetched
            ("?watch=/scripts/run.txt", "?watch=/scripts/run.txt: not a demo of this page (demos/"),
            ("?watch=http://elsewhere.invalid/" + WATCHED, "not a demo of this page"),
            ("?watch=%s&seed=3" % WATCHED, "?seed= does not go with ?watch="),
            ("?watch=%s&computer=2" % WATCHED, "?computer= does not go with ?watch="),
            ("?watch=%s&stop=5" % WATCHED, "?stop= wants ?script="),
            ("?watch=%s&script=%s" % (WATCHED, bad), "?watch= and ?script= do not go together"),
        ]
        wrong = []
        for query, message in cases:
            page = self.open(query)
            try:
                page.wait_for("document.getElementById('line').textContent.indexOf(%r) >= 0"
                              % message, timeout=10)
                if page.evaluate("grindlor.running() || grindlor.shown() > 0"):
                    wrong.append("%s ran the game anyway" % query)
            except cdp.CdpError:
                wrong.append("%s: the page says %r" % (
                    query, page.evaluate("document.getElementById('line').textContent")))
            finally:
                page.close()
        assert not wrong, "; ".join(wrong)
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--web", required=True, help="the web build's folder")
    parser.add_argument("--replay", required=True, help="the replay tool")
    parser.add_argument("--shots", help="where the canvases are kept")
    parser.add_argument("--only", help="runs only the cases whose name has this in it")
    args = parser.parse_args()
    for needed in ("index.html", "grindlor.js", "grindlor.wasm"):
        if not os.path.isfile(os.path.join(args.web, needed)):
            sys.exit("test_web.py: %s has no %s (make web)" % (args.web, needed))
    suite = Suite(args)
    try:
        print("browser: %s" % suite.browser.call("Browser.getVersion")["product"])
        suite.run("a scripted run shows the replay tool's frames", suite.test_frames)
        suite.run("real keys leave the title and drive the yellow tank",
                  suite.test_keys_drive_the_tank)
        suite.run("a quick tap leaves the title", suite.test_quick_tap_leaves_the_title)
        suite.run("F1, F3 and F5 are the game's, not the browser's",
                  suite.test_browser_keys_are_the_games)
        suite.run("Web Audio gets sound after a shot", suite.test_sound_after_a_shot)
        suite.run("a hidden tab stops the ticks", suite.test_hidden_tab_stops_ticks)
        suite.run("Alt+Enter is the browser's full screen", suite.test_alt_enter_is_full_screen)
        suite.run("Esc ends the game and a key starts it again",
                  suite.test_escape_ends_and_a_key_restarts)
        suite.run("a lost display's checks hold in the page", suite.test_lost_display_checks)
        suite.run("the computer plays the red tank", suite.test_computer_plays)
        suite.run("the menu starts a match against the computer",
                  suite.test_menu_starts_a_match_against_the_computer)
        suite.run("bad addresses are refused by name", suite.test_bad_addresses)
        suite.run("the page names the game, says how to play and has its icon",
                  suite.test_page_around_the_canvas)
        suite.run("the canvas fits the window, scaled down on a narrow one",
                  suite.test_canvas_fits_the_window)
        suite.run("in full screen Esc is the game's: its menu pauses", suite.test_escape_in_full_screen)
        suite.run("a tap on the touch pad's fire button fires", suite.test_touch_pad_fires)
        suite.run("the touch pad's stick and new match button are keys",
                  suite.test_touch_pad_keys)
        suite.run("two players on a touch screen need a keyboard",
                  suite.test_touch_two_players_need_a_keyboard)
        suite.run("the menu's match against the computer shows the touch pad",
                  suite.test_touch_pad_after_the_menu)
        suite.run("the menu's Watch a demo plays one to its end",
                  suite.test_watch_a_demo_from_the_menu)
        suite.run("the watching menu: Resume, Restart and Quit", suite.test_watching_menu)
    finally:
        suite.close()
    print("web: %d passed, %d failed" % (suite.passed, suite.failed))
    return 1 if suite.failed else 0


if __name__ == "__main__":
    sys.exit(main())
