#!/usr/bin/env python3
"""The browser build played in headless Chromium (scripts/test-web.sh).

Serves build/web/ on loopback from a temporary folder, drives Debian's
chromium through chromedriver (WebDriver over HTTP, Python's standard
library only) as a phone (390 x 844 CSS pixels, touch), and checks:
the page loads and the splash reaches the home screen; a touch sequence
goes home -> chooser -> circle 0 -> level 0 -> 0_0; holding a touch half
steers the soul that way, both halves at once are taken together; the
soul dies; a reload keeps the saved progress (the preference store, from
IndexedDB). Screenshots of the home screen and the level go to the output
folder, and the figures (first frame, download size, frame times) to
figures.json there.

With a leaderboard server program it also plays against the online
leaderboard: the server runs on another loopback port (so another
origin) with its own temp folder and SQLite file and --allow-origin for
the page; the page's config.json names it; the pause panel's leaderboard
button signs in and then shows the world boards; after the win the server
holds exactly the time and deaths the page stored.

    tests/web/browser_test.py BUILD_WEB_DIR OUT_DIR [LEADERBOARD_SERVER]
"""
import atexit
import base64
import functools
import gzip
import http.server
import json
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

PHONE = {"width": 390, "height": 844,
         "pixelRatio": float(os.environ.get("VORLANTH_WEB_TEST_DPR", "2"))}
FAILURES = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        FAILURES.append(what)
    return ok


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".data": "application/octet-stream"}

    def log_message(self, *args):
        pass


class LeaderboardServer:
    """vorlanth-leaderboard on a free loopback port, its database in `folder`."""

    def __init__(self, binary, folder, origin):
        self.log = open(os.path.join(folder, "leaderboard-server.log"), "w")
        self.proc = subprocess.Popen(
            [binary, "--listen", "127.0.0.1", "--port", "0",
             "--db", os.path.join(folder, "boards.sqlite"), "--allow-origin", origin],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], 30)
        line = self.proc.stdout.readline() if ready else ""
        if not line.startswith("listening on "):
            self.stop()
            raise RuntimeError("the leaderboard server did not start: %r" % line)
        self.url = "http://127.0.0.1:" + line.strip().rsplit(":", 1)[1]

    def board(self, board, token):
        req = urllib.request.Request(self.url + "/v1/boards/" + board,
                                     headers={"Authorization": "Bearer " + token})
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read())

    def stop(self):
        if self.log.closed:
            return
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.log.close()


class WebDriver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        url = self.base + (f"/session/{self.session}" if self.session else "") + path
        req = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"WebDriver {method} {path}: {e.read().decode()[:500]}") from None
        except (urllib.error.URLError, ConnectionError) as e:
            raise RuntimeError(f"WebDriver {method} {path}: {e}") from None

    def start(self, profile):
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {
                "binary": "/usr/bin/chromium",
                "args": ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                         "--user-data-dir=" + profile, "--no-first-run",
                         "--autoplay-policy=user-gesture-required",
                         "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                         "--window-size=%d,%d" % (PHONE["width"], PHONE["height"])],
                "mobileEmulation": {"deviceMetrics": {**PHONE, "touch": True},
                                    "userAgent": "Mozilla/5.0 (Linux; Android 13; Phone) "
                                                 "AppleWebKit/537.36 (KHTML, like Gecko) "
                                                 "Chrome/120.0 Mobile Safari/537.36"},
            }}}}
        self.session = None
        self.session = self.call("POST", "/session", caps)["sessionId"]
        # Before any page script: time spent in each animation-frame callback
        # (the game's frame), kept while window.__work is an array.
        self.call("POST", "/goog/cdp/execute", {
            "cmd": "Page.addScriptToEvaluateOnNewDocument", "params": {"source": (
                "const raf = window.__raf = window.requestAnimationFrame.bind(window);"
                "window.requestAnimationFrame = (cb) => raf((t) => {"
                "  const s = performance.now(); cb(t);"
                "  if (Array.isArray(window.__work)) window.__work.push(performance.now() - s);"
                "});")}})

    def quit(self):
        if self.session:
            try:
                self.call("DELETE", "", timeout=20)
            except Exception:
                pass
            self.session = None

    def js(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def go(self, url):
        self.call("POST", "/url", {"url": url}, timeout=120)

    def key(self, value):
        """One key pressed and released (WebDriver key codes: "\\ue00c" is Escape)."""
        self.call("POST", "/actions", {"actions": [{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})
        self.call("DELETE", "/actions")

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.call("GET", "/screenshot")))

    def touches(self, fingers):
        """fingers: one list of (kind, x, y, ms) steps per finger, run tick by tick."""
        sources = []
        for n, steps in enumerate(fingers):
            acts = []
            for kind, x, y, ms in steps:
                if kind == "down":
                    acts += [{"type": "pointerMove", "duration": 0, "origin": "viewport",
                              "x": int(x), "y": int(y)},
                             {"type": "pointerDown", "button": 0}]
                elif kind == "up":
                    acts.append({"type": "pointerUp", "button": 0})
                else:
                    acts.append({"type": "pause", "duration": int(ms)})
            sources.append({"type": "pointer", "id": f"finger{n}",
                            "parameters": {"pointerType": "touch"}, "actions": acts})
        self.call("POST", "/actions", {"actions": sources}, timeout=120)
        self.call("DELETE", "/actions")


class Stop(Exception):
    """A failed step the later ones depend on."""


def need(ok, what):
    if not check(ok, what):
        raise Stop(what)


def wait_for(what, fn, timeout=30, every=0.2):
    end = time.time() + timeout
    while time.time() < end:
        try:
            v = fn()
        except RuntimeError:
            v = None
        if v:
            return v
        time.sleep(every)
    check(False, what + " (timed out)")
    return None


class Game:
    def __init__(self, wd):
        self.wd = wd

    def dump(self):
        text = self.wd.js("return window.Module && Module._vorlanth_dump ? "
                          "UTF8ToString(Module._vorlanth_dump()) : null;")
        return json.loads(text) if text and text != "null" else None

    def scene(self):
        d = self.wd.js("if (!window.Module || !Module._vorlanth_dump) return null;"
                       "const d = JSON.parse(UTF8ToString(Module._vorlanth_dump()));"
                       "return d ? d.scene : null;")
        return d

    def rect(self, path):
        """The entity's screen rect in CSS pixels, or None."""
        return self.wd.js(
            "const p = arguments[0]; if (!window.Module || !Module.ccall) return null;"
            "const r = JSON.parse(Module.ccall('vorlanth_rect', 'string', ['string'], [p]));"
            "if (!r) return null; const c = Module.canvas, k = c.clientWidth / c.width;"
            "const b = c.getBoundingClientRect();"
            "return [b.left + r[0] * k, b.top + r[1] * k, r[2] * k, r[3] * k];", path)

    def event(self, line):
        """Applies an input-script event now (the page's development hook)."""
        return self.wd.js("return Module.ccall('vorlanth_event', 'string', ['string'], "
                          "[arguments[0]]);", line)

    def boards(self):
        """The leaderboard subsystem's state from the dump."""
        return (self.dump() or {}).get("leaderboards") or {}

    def prefs(self):
        return (self.dump() or {}).get("prefs") or {}

    def entity(self, path):
        d = self.dump()
        for e in (d or {}).get("entities", []):
            if e.get("path") == path:
                return e
        return None

    def tap(self, path, settle=0.6):
        """Waits for the control to stand still on screen, then taps its middle."""
        last = [None]

        def steady():
            r = self.rect(path)
            ok = r is not None and r[2] > 1 and r == last[0]
            last[0] = r
            return r if ok else None
        r = wait_for("control " + path + " on screen", steady, every=settle)
        if not r:
            return False
        x, y = r[0] + r[2] / 2, r[1] + r[3] / 2
        self.wd.touches([[("down", x, y, 0), ("pause", 0, 0, 80), ("up", 0, 0, 0)]])
        return True


def frame_times(wd, seconds):
    """Frame intervals and the game's work in each frame (ms) over `seconds`.

    The work is the time inside the page's animation-frame callbacks (the
    game's frame: events, step, draw calls); the interval is from one frame
    to the next, as the browser's performance timeline shows it.
    """
    wd.js("window.__ft = []; window.__work = []; let last = performance.now();"
          "const tick = (t) => { window.__ft.push(t - last); last = t;"
          "  if (window.__ft.length < 100000) window.__raf(tick); };"
          "window.__raf(tick);")
    time.sleep(seconds)
    return wd.js("const f = window.__ft.slice(1), w = window.__work.slice(1);"
                 "window.__ft = [null]; window.__work = null; return [f, w];")


def summary(values):
    v = sorted(values)
    if not v:
        return {}
    return {"count": len(v), "median": round(v[len(v) // 2], 2),
            "p95": round(v[int(len(v) * 0.95)], 2)}


def main():
    web, out = sys.argv[1], sys.argv[2]
    board_binary = sys.argv[3] if len(sys.argv) > 3 else None
    os.makedirs(out, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="vorlanth-web-test-")
    figures = {}
    served = os.path.join(tmp, "www")
    shutil.copytree(web, served)
    port = free_port()
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", port), functools.partial(QuietHandler, directory=served))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    boards = None
    if board_binary:
        # Another port is another origin: the page's calls are cross-origin.
        boards_dir = os.path.join(tmp, "leaderboard")
        os.makedirs(boards_dir)
        try:
            boards = LeaderboardServer(board_binary, boards_dir, f"http://127.0.0.1:{port}")
            atexit.register(boards.stop)  # stopped however the test ends
        except (OSError, RuntimeError) as e:
            check(False, "start the leaderboard server: %s" % e)
        if boards:
            with open(os.path.join(served, "config.json"), "w") as f:
                json.dump({"leaderboard": boards.url}, f)
            print(f"     leaderboard server at {boards.url}, page at http://127.0.0.1:{port}")
    driver_port = free_port()
    driver = subprocess.Popen(["/usr/bin/chromedriver", f"--port={driver_port}",
                               "--allowed-ips=127.0.0.1", "--log-path=" + os.path.join(out, "chromedriver.log")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wd = WebDriver(driver_port)
    try:
        wait_for("chromedriver up", lambda: wd.call("GET", "/status", timeout=5), timeout=20)
        profile = os.path.join(tmp, "profile")
        wd.start(profile)
        game = Game(wd)
        url = f"http://127.0.0.1:{port}/index.html?ads=off&nofullscreen"

        # Download: what a browser fetches, compressed as a server would send it.
        size = 0
        for name in ("vorlanth.wasm", "vorlanth.data", "vorlanth.js", "index.html"):
            with open(os.path.join(web, name), "rb") as f:
                size += len(gzip.compress(f.read(), 9))
        figures["download_gzip_bytes"] = size
        check(size < 15 * 1024 * 1024, "download %.1f MB compressed (under 15 MB)" % (size / 2**20))

        wd.go(url)
        first = wait_for("first frame", lambda: wd.js(
            "return window.vorlanthFirstFrame ? window.vorlanthFirstFrame : null;"), timeout=60)
        if first:
            figures["first_frame_ms"] = round(first)
            print("     first frame %.0f ms after navigation" % first)
        need(wait_for("home screen", lambda: game.scene() == "HomeScreen", timeout=30),
             "splash reaches the home screen")
        time.sleep(1.5)
        wd.screenshot(os.path.join(out, "home.png"))
        log = wd.js("return window.vorlanthLog.join('\\n');")
        with open(os.path.join(out, "page-log-1.txt"), "w") as f:
            f.write(log or "")
        check("page error" not in (log or ""), "no script error on the page")

        # Sound waits for a gesture; the first touch starts it.
        before = wd.js("return Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none';")
        for path in ("Canvas/Play", "Canvas/Intro/Skip", "Canvas/Circles/Circle0",
                     "Canvas/Levels/Group0/List/Content/Level0", "Canvas/LevelPanel/Panel/Yes"):
            need(game.tap(path), "tap " + path)
        after = wd.js("return Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none';")
        print(f"     audio: {before} before the first touch, {after} after")
        check(after == "running", "sound runs after the first touch")
        need(wait_for("level 0_0", lambda: game.scene() == "0_0", timeout=30), "enters 0_0")
        time.sleep(2.0)
        intervals, work = frame_times(wd, 4.0)
        figures["level_frame_interval_ms"] = fi = summary(intervals)
        figures["level_frame_work_ms"] = fw = summary(work)
        if fi and fw:
            print("     level: %d frames, interval median %.1f ms (%.0f fps), 95th percentile "
                  "%.1f ms; the game's work per frame: median %.1f ms, 95th percentile %.1f ms"
                  % (fi["count"], fi["median"], 1000 / fi["median"], fi["p95"], fw["median"],
                     fw["p95"]))
        wd.screenshot(os.path.join(out, "level.png"))

        # Steering: a held half moves the soul that way.
        r = game.rect("HUD/Canvas/TouchRight")
        l = game.rect("HUD/Canvas/TouchLeft")
        check(r is not None and l is not None, "the HUD's touch halves are on screen")
        if r and l:
            def soul_x():
                e = game.entity("Player")
                return e["position"][0] if e else None
            x0 = soul_x()
            wd.touches([[("down", r[0] + r[2] / 2, r[1] + r[3] / 2, 0), ("pause", 0, 0, 500),
                         ("up", 0, 0, 0)]])
            x1 = soul_x()
            check(x0 is not None and x1 is not None and x1 > x0 + 0.05,
                  "holding the right half moves the soul right (%s -> %s)" % (x0, x1))
            wd.touches([[("down", l[0] + l[2] / 2, l[1] + l[3] / 2, 0), ("pause", 0, 0, 500),
                         ("up", 0, 0, 0)]])
            x2 = soul_x()
            check(x2 is not None and x1 is not None and x2 < x1 - 0.05,
                  "holding the left half moves the soul left (%s -> %s)" % (x1, x2))
            # Both thumbs at once: both halves held together.
            wd.touches([[("down", l[0] + l[2] / 2, l[1] + l[3] / 2, 0), ("pause", 0, 0, 400),
                         ("up", 0, 0, 0)],
                        [("down", r[0] + r[2] / 2, r[1] + r[3] / 2, 0), ("pause", 0, 0, 200),
                         ("pause", 0, 0, 0), ("up", 0, 0, 0)]])
            p = game.entity("Player")
            check(p is not None, "the soul is still there after a two-finger hold")
            # Dying: steer into the walls until the soul dies.
            dead = None
            for _ in range(12):
                wd.touches([[("down", r[0] + r[2] / 2, r[1] + r[3] / 2, 0),
                             ("pause", 0, 0, 1500), ("up", 0, 0, 0)]])
                e = game.entity("Player")
                z = (e or {}).get("components", {}).get("zPlayer", {})
                deaths = game.entity("HUD/Canvas/panel_Revival")
                if z.get("isDead") or (deaths and deaths.get("active")):
                    dead = True
                    break
            check(bool(dead), "the soul dies")
        # Revive with the revival panel's button, then win: the soul is put
        # into the win area (as the desktop's input scripts can), which
        # unlocks level 0_1 and saves.
        if dead:
            need(game.tap("HUD/Canvas/panel_Revival/Card/btn_Revive"), "tap the revive button")

        def alive():
            z = (game.entity("Player") or {}).get("components", {}).get("zPlayer", {})
            return z and not z.get("isDead")
        need(wait_for("the soul revived", alive, timeout=30), "the soul is revived")
        time.sleep(1.0)  # the revival puts the soul back at its checkpoint first

        if boards:
            # The pause panel's leaderboard button: signed out, it signs in
            # (registering this browser with the server); signed in, it
            # shows the world boards. Back closes them.
            need(game.tap("HUD/Canvas/TopBar/btn_Pause"), "tap the pause button")
            need(game.tap("HUD/Canvas/panel_Pause/Card/btn_Leaderboard"),
                 "tap the leaderboard button (sign-in)")
            need(wait_for("signed in to the leaderboard server",
                          lambda: game.boards().get("authenticated"), timeout=20),
                 "the page signs in to the leaderboard server on another origin")
            lb = game.boards()
            check(lb.get("service") == "online" and lb.get("server") == boards.url,
                  "the page's leaderboard is the server config.json names (%s)" % lb.get("server"))
            need(game.tap("HUD/Canvas/panel_Pause/Card/btn_Leaderboard"),
                 "tap the leaderboard button (boards)")
            check(wait_for("the leaderboard screen",
                           lambda: game.entity("LeaderboardScreen") is not None, timeout=10),
                  "the world boards open")
            time.sleep(2.0)  # the board's world ranks arrive
            check(not game.boards().get("offline"), "the page reaches the server")
            wd.screenshot(os.path.join(out, "leaderboard.png"))
            wd.key("\ue00c")
            check(wait_for("the leaderboard screen closed",
                           lambda: game.entity("LeaderboardScreen") is None, timeout=10),
                  "back closes the boards")
            need(game.tap("HUD/Canvas/panel_Pause/Card/btn_Resume"), "tap resume")

        def won():
            if game.prefs().get("C0_Map_Unlock", 0) >= 1:
                return True
            game.event("move Player 0 108")  # again, should a revival have moved it back
            return False
        need(game.event("move Player 0 108") == "", "the page takes an input-script event")
        if not wait_for("level 0_1 unlocked", won, timeout=60, every=2.0):
            with open(os.path.join(out, "dump-no-win.json"), "w") as f:
                json.dump(game.dump(), f)
            need(False, "winning 0_0 unlocks 0_1")
        check(True, "winning 0_0 unlocks 0_1")
        unlocked = game.prefs()
        wait_for("save synced", lambda: wd.js("return window.vorlanthSaves > 0 && "
                                              "!window.vorlanthSyncing;"), timeout=10)
        saves = wd.js("return window.vorlanthSaves;")
        print(f"     {saves} syncs to IndexedDB; C0_Map_Unlock = {unlocked.get('C0_Map_Unlock')}")

        if boards:
            # The server holds what the page stored: the best time (whole
            # seconds, sent as milliseconds) and the deaths of 0_0.
            account = json.loads(wd.js("return FS.readFile('/data/leaderboard_account.json', "
                                       "{encoding: 'utf8'});") or "{}")
            token = account.get("token", "")
            want = {"c0_l1_bt": unlocked.get("C0_BestTime_0", -1) * 1000,
                    "c0_l1_d": unlocked.get("C0_Deaths_0", -1)}

            def held():
                got = {b: (boards.board(b, token).get("mine") or {}).get("score") for b in want}
                return got if got == want else None
            got = wait_for("the server holds the page's scores", held, timeout=20, every=1.0)
            check(got is not None, "the server holds the page's best time and deaths %s" % want)
            for b in want:
                check(boards.board(b, token).get("players") == 1,
                      "one player on %s (the page's)" % b)

        # A reload reads the progress back from IndexedDB.
        wd.go(url)
        check(wait_for("home screen after the reload",
                       lambda: game.scene() == "HomeScreen", timeout=60),
              "home screen after the reload")
        after = game.prefs()
        check(after.get("C0_Map_Unlock") == 1 and after == unlocked,
              "a reload keeps the unlocked progress (C0_Map_Unlock = %s)"
              % after.get("C0_Map_Unlock"))
        if boards:
            kept = json.loads(wd.js("return FS.readFile('/data/leaderboard_account.json', "
                                    "{encoding: 'utf8'});") or "{}")
            check(kept.get("server") == boards.url and kept.get("token"),
                  "a reload keeps the leaderboard account")
        with open(os.path.join(out, "page-log-2.txt"), "w") as f:
            f.write(wd.js("return window.vorlanthLog.join('\\n');") or "")
    except Stop:
        pass
    except Exception as e:  # a broken driver or page is a failure, with its message
        check(False, "driving the page: %s" % e)
    finally:
        wd.quit()
        driver.terminate()
        try:
            driver.wait(10)
        except subprocess.TimeoutExpired:
            driver.kill()
        server.shutdown()
        if boards:
            boards.stop()
        shutil.rmtree(tmp, ignore_errors=True)
        with open(os.path.join(out, "figures.json"), "w") as f:
            json.dump(figures, f, indent=2)
    passed = "passed" if not FAILURES else "failed"
    print(f"browser test {passed}: {len(FAILURES)} failed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
