"""A small client of Chromium's DevTools protocol over its websocket, enough
for the page tests: start a headless Chromium of the system, open a page,
evaluate script, send real key and mouse input, read screenshots.

Only Debian's python3-websocket is needed; the browser is the system's own.
"""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time

import websocket


class CdpError(Exception):
    pass


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise CdpError("no Chromium found (Debian: chromium)")


class Browser:
    """One headless Chromium with a private profile, ended on close()."""

    def __init__(self, width=1280, height=1024, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="grindlor-chromium.")
        args = [
            find_chromium(), "--headless=new", "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--no-default-browser-check", "--disable-extensions",
            "--disable-background-networking", "--disable-sync", "--mute-audio",
            "--remote-debugging-port=0", "--user-data-dir=" + self.profile,
            "--window-size=%d,%d" % (width, height),
        ] + list(extra_args) + ["about:blank"]
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        url = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            line = self.process.stderr.readline().decode("utf-8", "replace")
            if not line:
                break
            if line.startswith("DevTools listening on "):
                url = line.split(" ", 3)[3].strip()
                break
        if url is None:
            self.close()
            raise CdpError("Chromium did not open its DevTools port")
        # The rest of its standard error is not read; it must not fill up.
        self.process.stderr.close()
        # No Origin header: a Chromium started without --remote-allow-origins
        # (150 does refuse, with 403) turns away a DevTools client that sends
        # one, and a client that is no web page has no origin to send.
        try:
            self.socket = websocket.create_connection(url, timeout=60, suppress_origin=True)
        except (OSError, websocket.WebSocketException) as error:
            # A browser that turned us away is ended, not left running.
            self.close()
            raise CdpError("Chromium refused the DevTools connection at %s: %s" % (url, error))
        self.next_id = 0
        self.events = []

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise CdpError("%s: %s" % (method, reply["error"].get("message")))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def new_page(self):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, target, session)

    def close(self):
        try:
            if getattr(self, "socket", None):
                try:
                    self.call("Browser.close")
                except Exception:
                    pass
                self.socket.close()
        finally:
            if self.process.poll() is None:
                if not getattr(self, "socket", None):
                    # Nobody could ask it to close.
                    self.process.terminate()
                try:
                    self.process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        self.call("Page.enable")
        self.call("Runtime.enable")

    def call(self, method, params=None):
        return self.browser.call(method, params, self.session)

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                 "awaitPromise": await_promise})
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise CdpError("in page: %s" % text)
        return result["result"].get("value")

    def wait_for(self, expression, timeout=20, interval=0.02):
        """Polls until the expression is true; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            # Until the page has loaded, what the expression names may not
            # be there yet.
            try:
                value = self.evaluate(expression)
                problem = None
            except CdpError as error:
                value, problem = None, error
            if value:
                return value
            if time.monotonic() > deadline:
                raise CdpError("timed out waiting for %s%s" % (
                    expression, " (%s)" % problem if problem else ""))
            time.sleep(interval)

    def console_errors(self):
        """Exceptions thrown in the page and console errors so far."""
        out = []
        for event in self.browser.events:
            if event.get("sessionId") != self.session:
                continue
            if event["method"] == "Runtime.exceptionThrown":
                details = event["params"]["exceptionDetails"]
                out.append(details.get("exception", {}).get("description") or details.get("text"))
            elif event["method"] == "Runtime.consoleAPICalled" and \
                    event["params"]["type"] == "error":
                out.append(" ".join(str(a.get("value", a.get("description")))
                                    for a in event["params"]["args"]))
        return out

    def key(self, kind, key, code, vk, modifiers=0):
        """A real key event, as the keyboard sends it: kind 'keyDown' or 'keyUp'."""
        params = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": vk,
                  "nativeVirtualKeyCode": vk, "modifiers": modifiers}
        if kind == "keyDown" and len(key) == 1:
            params["text"] = key
        self.call("Input.dispatchKeyEvent", params)

    def emulate(self, width, height, touch=False):
        """The page's window as a screen of width x height CSS pixels, with a
        touch screen or without; takes effect at once, as a resize would."""
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": touch})
        self.call("Emulation.setTouchEmulationEnabled",
                  {"enabled": touch, "maxTouchPoints": 5 if touch else 1})

    def touch(self, kind, points=()):
        """A real touch event: kind 'touchStart', 'touchMove' or 'touchEnd';
        points are the (x, y) of the fingers still down, each finger with
        its own id."""
        self.call("Input.dispatchTouchEvent", {
            "type": kind,
            "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]})

    def centre(self, element_id, fx=0.5, fy=0.5):
        """The point at (fx, fy) of an element's box, 0 to 1 across and down."""
        return self.evaluate("(function () { var b = document.getElementById(%r)"
                             ".getBoundingClientRect(); return [b.left + b.width * %r,"
                             " b.top + b.height * %r]; })()" % (element_id, fx, fy))

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def screenshot(self):
        """The page as PNG bytes."""
        return base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"])

    def close(self):
        self.browser.call("Target.closeTarget", {"targetId": self.target})
