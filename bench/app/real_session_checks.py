#!/usr/bin/env python3
"""Large-text sessions in the real program on a private X display, by hand.

    bench/app/real_session_checks.py --build DIR [--cpus 0|0,1|all]
        [--case NAME ...] [--editor spinacz|plain|both] [--plain-editor PATH]

Each run starts its own Xvfb (the first free display from :97, 1280x1024x24),
openbox, a private session bus, an empty HOME and XDG_CONFIG_HOME, and the
program DIR/app/spinacz (under `taskset -c CPUS` unless --cpus all); it finds
the main window with `xdotool search --sync --pid`, clicks into the text area
and drives it with `xdotool key` / `type`. Other programs' texts come from
`xclip`. Beside each case DIR/bench/app/bench_app_wm_ping_probe pings the
window through the window manager every 20 ms, in back-to-back slices of a
few seconds; a wait that runs over a slice's end is added up across the
slices, so the longest wait printed is the longest the window kept the
window manager waiting. Each case prints one line of figures and PASS or
FAIL against its targets, and everything the run started is ended at the
end (SIGTERM, then SIGKILL), whatever happened.

Needs Xvfb, openbox, dbus-daemon, xdotool, xclip, taskset (Debian 12:
xvfb openbox dbus xdotool xclip util-linux). The texts (up to 30 MB each)
are made once in $TMPDIR/real_session_checks. A by-hand check: not run by
CTest or CI; the figures depend on the machine's load.

Cases (N = the processors the program may run on):
  freeze8     10 MB pasted and all selected (the program owns PRIMARY);
              a stopped xclip owns CLIPBOARD; Ctrl+V N times, Ctrl+Shift+Insert
              N+1 times; the stopped owner killed; `xclip -o -selection
              primary`. Target: read within 1 s, byte-exact, no ping over
              0.5 s, Ctrl+Q ends with 0.
  own1        30 MB pasted, Ctrl+A, Ctrl+C, Ctrl+End, Ctrl+V, "Z"; the
              clipboard read by xclip; then the text read back, which must be
              the 30 MB twice and "Z". Target: read within 0.5 s, byte-exact.
  busyread    10 MB pasted, Ctrl+End, one letter typed, Ctrl+A (a selection
              nothing has read yet); then a stopped xclip owns CLIPBOARD and
              Ctrl+V is pressed N times, so that the pastes' reads wait; then
              the primary selection is read. The selection is made before the
              pastes because whatever is typed after a waiting paste waits for
              it (up to 15 s) by design. Target: read within 0.5 s, exact.
  runread     30 MB pasted and all selected; the run arrow clicked (at the top
              right of the window's content); 0.3 s later the primary
              selection read. Target: read within 0.5 s, the text as
              selected, no ping over 0.5 s.
  sevensteps  1,000,000 lines of 29 characters (30 MB). To have the cursor at
              the middle line without walking a million lines, the text is
              put in as its second half pasted, Ctrl+Home, its first half
              pasted: the cursor then stands at the middle. The seven edits:
              (1) Ctrl+Shift+End Ctrl+X: the second half cut, the cursor
              stays at the end of the first; (2) Ctrl+Home Ctrl+V: pasted back
              at the start, which leaves the cursor at the middle again; (3)
              Ctrl+Shift+Home and another program's 30 MB pasted over that
              half (the first, as only so the cursor ends at the middle for
              the next step); (4) Ctrl+Shift+End and "x" typed over the second
              half; (5) Ctrl+A "y"; (6) Ctrl+V: the other program's 30 MB
              after it; (7) Ctrl+A Delete. Then seven Ctrl+Z and seven
              Ctrl+Shift+Z, each followed by a read back of the whole text
              (Ctrl+A Ctrl+C, xclip -o; no step of Undo) compared with the
              text the edits should have left. With --editor both the same
              session runs in bench_app_plain_editor (a bare QPlainTextEdit)
              and the texts, the UI thread's CPU per Undo/Redo (utime+stime
              of /proc/PID/task/PID/stat from the key to the window at rest)
              and the memory (VmRSS after the Redos, VmHWM) stand side by
              side. The pings of the read backs are left out. Targets: each
              text as expected (and as the plain editor's), UI thread at most
              0.25 s per Undo/Redo, memory at most the plain editor's.

  autoscroll  1,000,000 lines of 29 characters (30 MB), the cursor at the
              start; the left button pressed at the middle of the area's
              first screenful, the mouse moved 60 px below the window and
              held there 4 s, so that the editor's autoscroll extends the
              selection a line per tick; then released. The UI thread's CPU
              over the 4 s (utime+stime of /proc/PID/task/PID/stat) and per
              line selected; the primary selection read after the release,
              which must be a run of whole lines of the text from the line
              pressed, and the same as Ctrl+C then copies. With --editor both
              bench_app_plain_editor is driven the same way beside it.
              Targets: the selection as said, no ping over 0.5 s, and (with
              both) the UI thread's CPU per line at most 1.5 times the plain
              editor's.

REAL_SESSION_VERBOSE=1 prints each ping slice's figures, and the steps of
sevensteps as they go, on stderr.

Every case ends with Ctrl+Q: the exit code and how long it took; a program
still running 10 s later gets SIGTERM, then 3 s later SIGKILL, and is
reported hung.
"""

import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

MB = 1000 * 1000
TICK = os.sysconf("SC_CLK_TCK")
TEXT_DIR = os.path.join(tempfile.gettempdir(), "real_session_checks")
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Failure(Exception):
    """A step of a session that could not be done; the case reports it."""


def log(*parts):
    print("  ..", *parts, file=sys.stderr, flush=True)


def wait_until(predicate, deadline_s, what, step=0.05):
    end = time.monotonic() + deadline_s
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise Failure(f"no {what} within {deadline_s:g} s")


# ---- Texts -----------------------------------------------------------------

WORDS = ("zażółć gęślą jaźń w domu i ogrodzie pójdźże kiń tę chmurność w głąb "
         "flaszy z o u a łódź źdźbło świeca miód Żółw Łódź nad rzeką").split()


def polish_text(size, seed):
    """Exactly `size` bytes of valid UTF-8 lines of Polish words."""
    rng = random.Random(seed)
    lines, total = [], 0
    while total < size:
        line = (" ".join(rng.choice(WORDS) for _ in range(rng.randint(5, 12))) + "\n").encode()
        lines.append(line)
        total += len(line)
    data = b"".join(lines)[: size - 1]
    while data and (data[-1] & 0xC0) == 0x80 or data and data[-1] >= 0xC0:
        data = data[:-1]  # no cut character at the end
    return data + b"a" * (size - 1 - len(data)) + b"\n"


def short_lines(count):
    return b"".join(b"%07d ala ma kota i psa xyz\n" % i for i in range(count))


def text_file(name, make):
    """The text `name`, made once and kept in TEXT_DIR: (path, bytes)."""
    os.makedirs(TEXT_DIR, exist_ok=True)
    path = os.path.join(TEXT_DIR, name)
    if not os.path.exists(path):
        data = make()
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)
        return path, data
    with open(path, "rb") as f:
        return path, f.read()


def text_10mb():
    return text_file("polish-10mb.txt", lambda: polish_text(10 * MB, 10))


def text_30mb(seed=30):
    return text_file(f"polish-30mb-{seed}.txt", lambda: polish_text(30 * MB, seed))


def same(a, b):
    """Texts alike, a copy that did not come (None) counting as empty."""
    return (a or b"") == (b or b"")


def fingerprint(data):
    if data is None:
        return "nocopy"
    return f"{len(data)}B/{hashlib.md5(data).hexdigest()[:8]}"


# ---- /proc -----------------------------------------------------------------

def cpu_seconds(pid, tid=None):
    """utime+stime of the process (all threads), or of one thread."""
    path = f"/proc/{pid}/task/{tid}/stat" if tid else f"/proc/{pid}/stat"
    try:
        with open(path) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / TICK


def memory_kb(pid):
    values = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    values[key] = int(rest.split()[0])
    except OSError:
        pass
    return values


# ---- The session -----------------------------------------------------------

class Session:
    """Xvfb, openbox, a session bus and one program, ended on leaving."""

    def __init__(self, program, cpus, probe, name):
        self.program, self.cpus, self.probe, self.name = program, cpus, probe, name
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="real-session-")
        self.env = None
        self.app = None
        self.window = None
        self.clip_owner = None

    # -- starting and ending
    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def spawn(self, argv, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        p = subprocess.Popen(argv, env=kw.pop("env", self.env), **kw)
        self.procs.append(p)
        return p

    def _start(self):
        display = next(n for n in range(97, 300)
                       if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SESSION_MANAGER")}
        for sub in ("home", "config", "cache", "data", "runtime"):
            os.makedirs(os.path.join(self.tmp, sub), mode=0o700)
        env.update(DISPLAY=f":{display}", HOME=os.path.join(self.tmp, "home"),
                   XDG_CONFIG_HOME=os.path.join(self.tmp, "config"), XDG_CACHE_HOME=os.path.join(self.tmp, "cache"),
                   XDG_DATA_HOME=os.path.join(self.tmp, "data"), XDG_RUNTIME_DIR=os.path.join(self.tmp, "runtime"),
                   QT_QPA_PLATFORM="xcb")
        self.env = env
        self.spawn(["Xvfb", f":{display}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"])
        wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{display}"), 10, "X display")
        time.sleep(0.2)
        self.spawn(["openbox"])
        wait_until(lambda: self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], 5).stdout.count(b"#"),
                   10, "window manager")
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE)
        os.set_blocking(bus.stdout.fileno(), False)
        address = b""
        end = time.monotonic() + 10
        while not address.endswith(b"\n") and time.monotonic() < end:
            address += bus.stdout.read() or b""
            time.sleep(0.02)
        if not address.endswith(b"\n"):
            raise Failure("no session bus")
        env["DBUS_SESSION_BUS_ADDRESS"] = address.decode().strip()
        argv = [self.program] if self.cpus == "all" else ["taskset", "-c", self.cpus, self.program]
        self.app = self.spawn(argv, stdout=open(os.path.join(self.tmp, "program.log"), "wb"),
                              stderr=subprocess.STDOUT)
        out = self.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.app.pid),
                        "--name", self.name], 30)
        if not out.stdout.split():
            raise Failure("no main window")
        self.window = out.stdout.split()[0].decode()
        self.run(["xdotool", "windowactivate", "--sync", self.window], 10)
        geometry = self.geometry()
        # The text area takes the right part of the main window.
        self.run(["xdotool", "mousemove", "--window", self.window, str(geometry[0] * 3 // 4),
                  str(geometry[1] // 2), "click", "1"], 10)
        self.settle(quiet=0.5, deadline=20)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.kill(p.pid, signal.SIGCONT)
                    p.terminate()
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
                    try:
                        p.wait(5)
                    except subprocess.TimeoutExpired:
                        log(f"process {p.pid} would not end")
                except OSError:
                    pass
        self.procs = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- helpers
    def run(self, argv, timeout, **kw):
        try:
            return subprocess.run(argv, env=self.env, stdin=kw.pop("stdin", subprocess.DEVNULL),
                                  capture_output=True, timeout=timeout, **kw)
        except subprocess.TimeoutExpired as e:
            raise Failure(f"{argv[0]} {argv[1] if len(argv) > 1 else ''} did not end in {timeout:g} s") from e

    def geometry(self):
        out = self.run(["xdotool", "getwindowgeometry", "--shell", self.window], 10).stdout.decode()
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def key(self, *keys, delay_ms=40):
        self.run(["xdotool", "key", "--delay", str(delay_ms), *keys], 60)

    def type(self, text):
        self.run(["xdotool", "type", "--delay", "40", text], 60)

    def processors(self):
        return len(os.sched_getaffinity(self.app.pid))

    def alive(self):
        return self.app.poll() is None

    def ui_cpu(self):
        return cpu_seconds(self.app.pid, self.app.pid)

    def settle(self, quiet=0.7, deadline=180, first=0.3):
        """Waits until the program has used no CPU for `quiet` seconds;
        returns the seconds from the call to its last work."""
        start = time.monotonic()
        time.sleep(first)
        last_cpu, last_change = cpu_seconds(self.app.pid), time.monotonic()
        while time.monotonic() - start < deadline:
            time.sleep(0.05)
            cpu = cpu_seconds(self.app.pid)
            if cpu is None:
                raise Failure("the program ended")
            if cpu - last_cpu > 0.02:
                last_cpu, last_change = cpu, time.monotonic()
            elif time.monotonic() - last_change >= quiet:
                return last_change - start
        raise Failure(f"the program still busy after {deadline} s")

    # -- other programs' selections
    def own_selection(self, path_or_text, selection="clipboard"):
        """An xclip in the foreground owning the selection with the text;
        returns once it owns it (the former xclip owner has ended)."""
        former = self.clip_owner
        argv = ["xclip", "-i", "-quiet", "-selection", selection]
        if isinstance(path_or_text, bytes):
            owner = self.spawn(argv, stdin=subprocess.PIPE)
            owner.stdin.write(path_or_text)
            owner.stdin.close()
        else:
            owner = self.spawn(argv + [path_or_text])

        def owns():
            if former is not None and former.poll() is None and selection == "clipboard":
                return False
            targets = self.run(["xclip", "-o", "-selection", selection, "-t", "TARGETS"], 10).stdout
            return b"text/plain" not in targets and b"UTF8_STRING" in targets

        wait_until(owns, 30, "xclip owner")
        if selection == "clipboard":
            self.clip_owner = owner
        return owner

    def read_selection(self, selection, timeout):
        """(seconds, bytes) of `xclip -o`; bytes None when it did not end."""
        start = time.monotonic()
        try:
            out = subprocess.run(["xclip", "-o", "-selection", selection], env=self.env,
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
            data = out.stdout if out.returncode == 0 else None
        except subprocess.TimeoutExpired:
            data = None
        return time.monotonic() - start, data

    def paste_from_other(self, path):
        """The text of another program pasted with Ctrl+V; waits for the
        program to be at rest afterwards."""
        self.own_selection(path)
        self.key("ctrl+v")
        self.settle(quiet=1.0)

    def read_back(self, deadline=120, keys=("ctrl+a", "ctrl+c")):
        """The whole text, by Ctrl+A Ctrl+C and xclip, once the program is
        at rest: a marker owner takes the clipboard first, so the read is the
        program's own copy. None when no copy came: after 10 s, as soon as
        the program has done nothing for 2 s (Copy is disabled with nothing
        selected, so an empty text gives None). keys=("ctrl+c",) reads the
        selection as it stands."""
        marker = self.own_selection(b"read-back marker")
        start = time.monotonic()
        self.key(*keys)
        cpu, changed = cpu_seconds(self.app.pid), time.monotonic()
        while marker.poll() is None:
            now = time.monotonic()
            if now - start > deadline or (now - start > 10 and now - changed > 2):
                return None
            time.sleep(0.1)
            if (cpu_seconds(self.app.pid) or 0) - (cpu or 0) > 0.02:
                cpu, changed = cpu_seconds(self.app.pid), time.monotonic()
        self.clip_owner = None
        _, data = self.read_selection("clipboard", deadline)
        if data is None:
            raise Failure("the copied text could not be read")
        return data

    def quit(self):
        """Ctrl+Q; the exit code and seconds, or how the program was ended."""
        if not self.alive():
            return f"gone before Ctrl+Q (code {self.app.returncode})", False
        start = time.monotonic()
        try:
            self.key("ctrl+q")
        except Failure:
            pass
        try:
            code = self.app.wait(10)
            return f"exit {code} in {time.monotonic() - start:.2f}s", code == 0
        except subprocess.TimeoutExpired:
            pass
        self.app.terminate()
        try:
            self.app.wait(3)
            return "hung: Ctrl+Q did nothing in 10 s, SIGTERM ended it", False
        except subprocess.TimeoutExpired:
            self.app.kill()
            self.app.wait(5)
            return "hung: Ctrl+Q and SIGTERM did nothing, SIGKILL", False


class Pinger:
    """bench_app_wm_ping_probe beside a case, in back-to-back slices; the
    wait of a slice that ends with its pings unanswered is carried into the
    next. Slices that overlap a left-out interval (a read back) do not
    count."""

    def __init__(self, session, slice_s=2.0):
        self.session, self.slice_s = session, slice_s
        self.slices = []  # (start, end, longest_ms, unanswered_at_end)
        self.left_out = []
        self.stop_flag = threading.Event()
        self.thread = threading.Thread(target=self._loop, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def _loop(self):
        while not self.stop_flag.is_set():
            start = time.monotonic()
            p = self.session.spawn([self.session.probe, self.session.window, str(self.slice_s), "20"],
                                   stdout=subprocess.PIPE)
            try:
                out, _ = p.communicate(timeout=self.slice_s + 10)
            except subprocess.TimeoutExpired:
                # The probe itself got no answer from the X server: the
                # display was held, and the window answered nothing either.
                p.kill()
                p.communicate()
                out = b""
            fields = out.decode().split()
            if "longest_ms" not in fields:
                self.slices.append((start, time.monotonic(), (time.monotonic() - start) * 1000, 999))
                log(f"ping slice at {start:.1f}: no figures ({out.decode().strip()})")
                self.stop_flag.wait(0.1)
                continue
            longest = float(fields[fields.index("longest_ms") + 1])
            unanswered = int(fields[fields.index("unanswered") + 1])
            self.slices.append((start, time.monotonic(), longest, unanswered))
            if os.environ.get("REAL_SESSION_VERBOSE"):
                log(f"ping slice at {start:.1f}: {out.decode().strip()}")

    def stop(self):
        self.stop_flag.set()
        self.thread.join(self.slice_s + 15)

    def leave_out(self, start, end):
        self.left_out.append((start, end))

    def longest_ms(self):
        best = carried = 0.0
        for start, end, longest, unanswered in self.slices:
            if any(s < end and start < e for s, e in self.left_out):
                carried = 0.0
                continue
            # Three or more pings unanswered at a slice's end: the window
            # was still not answering when the slice ended.
            total = carried + longest
            best = max(best, total)
            carried = total if unanswered >= 3 else 0.0
        return best


# ---- Cases -----------------------------------------------------------------

def verdict(ok):
    return "PASS" if ok else "FAIL"


def read_ended(s, what, seconds, data, want, limit_s, pinger, ping_counts=True, figures=""):
    """The figures of a timed read and of the end: Ctrl+Q, a line, PASS."""
    exact = data == want
    ping = pinger.longest_ms()
    ended, ok = s.quit()
    passed = seconds <= limit_s and exact and ok and (ping <= 500 or not ping_counts)
    return (f"{what} read {seconds:.2f}s{' (timed out)' if data is None else ''} {len(data or b'')}B "
            f"exact={exact} {figures}ping_longest={ping:.0f}ms {ended}"), passed


def select_all_beside_stopped_owner(s):
    """Ctrl+A, then an xclip owning CLIPBOARD stopped, so that pastes of it
    wait; returns the program's processor count and the owner."""
    s.key("ctrl+a")
    s.settle(quiet=0.5)
    owner = s.own_selection(b"tekst innego programu, ktory stoi")
    os.kill(owner.pid, signal.SIGSTOP)
    return s.processors(), owner


def case_freeze8(s):
    path, text = text_10mb()
    s.paste_from_other(path)
    n, owner = select_all_beside_stopped_owner(s)
    with Pinger(s) as pinger:
        s.key(*["ctrl+v"] * n)
        s.key(*["ctrl+shift+Insert"] * (n + 1))
        time.sleep(0.3)
        os.kill(owner.pid, signal.SIGKILL)
        seconds, data = s.read_selection("primary", 30)
        time.sleep(1.0)
    line, passed = read_ended(s, "primary", seconds, data, text, 1.0, pinger)
    return f"N={n} {line}", passed


def case_own1(s):
    path, text = text_30mb()
    s.paste_from_other(path)
    with Pinger(s) as pinger:
        s.key("ctrl+a", "ctrl+c", "ctrl+End", "ctrl+v")
        s.type("Z")
        seconds, data = s.read_selection("clipboard", 30)
        time.sleep(0.5)
    try:
        s.settle(quiet=1.0, deadline=120)
        area = s.read_back()
        area_ok = area == text + text + b"Z"
        area_note = f"area {fingerprint(area)} ok={area_ok} "
    except Failure as e:
        area_ok, area_note = False, f"area not read: {e} "
    line, passed = read_ended(s, "clipboard", seconds, data, text, 0.5, pinger, False, area_note)
    return line, passed and area_ok


def case_busyread(s):
    path, text = text_10mb()
    s.paste_from_other(path)
    s.key("ctrl+End")
    s.type("q")
    n, owner = select_all_beside_stopped_owner(s)
    with Pinger(s) as pinger:
        s.key(*["ctrl+v"] * n)
        time.sleep(0.3)
        seconds, data = s.read_selection("primary", 30)
        os.kill(owner.pid, signal.SIGKILL)
        time.sleep(0.5)
    line, passed = read_ended(s, "primary", seconds, data, text + b"q", 0.5, pinger, False)
    return f"N={n} {line}", passed


def case_runread(s):
    path, text = text_30mb()
    s.paste_from_other(path)
    s.key("ctrl+a")
    s.settle(quiet=0.5)
    width, _ = s.geometry()
    with Pinger(s) as pinger:
        # The run arrow: 30 px square, 13 px from the content's right and top
        # edges, below the menu bar (about 20 px).
        s.run(["xdotool", "mousemove", "--window", s.window, str(width - 28), "48", "click", "1"], 10)
        time.sleep(0.3)
        seconds, data = s.read_selection("primary", 30)
        try:
            run_s = s.settle(quiet=1.0, deadline=120)
        except Failure:
            run_s = float("nan")
    return read_ended(s, "primary", seconds, data, text, 0.5, pinger, figures=f"run done after {run_s:.1f}s ")


def editor_runs(args, cpus, session):
    """session(s) in each editor --editor names (both: the program, then
    the plain editor): the figures of the runs driven, by editor; a line for
    each one that could not be driven; and whether every one was."""
    runs, lines = {}, []
    for editor in (["spinacz", "plain"] if args.editor == "both" else [args.editor]):
        program, name = editor_program(args, editor)
        try:
            with Session(program, cpus, args.probe, name) as s:
                runs[editor] = session(s)
        except Failure as e:
            lines.append(f"  {editor}: could not be driven: {e}")
    return runs, lines, not lines


def sevensteps_session(s):
    """The seven edits, Undo and Redo; the figures of one editor."""
    _, lines = lines_30mb()
    half = len(lines) // 2
    first, second = lines[:half], lines[half:]
    first_path, _ = text_file("lines-30mb-first.txt", lambda: first)
    second_path, _ = text_file("lines-30mb-second.txt", lambda: second)
    other_path, other = text_30mb(seed=31)
    # The text after the set-up and after each edit.
    expected = [first + second, first, second + first, other + first, other + b"x", b"y", b"y" + other, b""]

    s.paste_from_other(second_path)
    s.key("ctrl+Home")
    s.paste_from_other(first_path)
    pinger = Pinger(s)
    with pinger:
        edits = [
            lambda: s.key("ctrl+shift+End", "ctrl+x"),
            lambda: s.key("ctrl+Home", "ctrl+v"),
            lambda: (s.own_selection(other_path), s.key("ctrl+shift+Home", "ctrl+v")),
            lambda: (s.key("ctrl+shift+End"), s.type("x")),
            lambda: (s.key("ctrl+a"), s.type("y")),
            lambda: s.key("ctrl+v"),
            lambda: s.key("ctrl+a", "Delete"),
        ]
        edit_s = []
        for number, edit in enumerate(edits, 1):
            start = time.monotonic()
            edit()
            s.settle(quiet=1.0, deadline=300, first=0.2)
            edit_s.append(time.monotonic() - start - 1.0)
            log(f"edit {number} done in {edit_s[-1]:.1f} s")
        steps = []  # (name, ui seconds, wall seconds, text)
        for name, key, want in [("undo", "ctrl+z", expected[6::-1]), ("redo", "ctrl+shift+z", expected[1:])]:
            for i in range(7):
                cpu0 = s.ui_cpu()
                s.key(key)
                busy = s.settle(quiet=1.0, deadline=300, first=0.1)
                cpu = s.ui_cpu() - cpu0
                started = time.monotonic()
                text = s.read_back()
                pinger.leave_out(started, time.monotonic())
                steps.append((f"{name}{i + 1}", cpu, busy, text, want[i]))
                log(f"{name} {i + 1}: UI {cpu:.2f} s, busy {busy:.1f} s, {fingerprint(text)}, "
                    f"as expected={same(text, want[i])}")
    memory = memory_kb(s.app.pid)
    ended, ok = s.quit()
    return {"steps": steps, "edit_s": edit_s, "ping": pinger.longest_ms(), "memory": memory,
            "ended": ended, "exit_ok": ok}


def case_sevensteps(args, cpus):
    runs, lines, passed = editor_runs(args, cpus, sevensteps_session)
    for editor, r in runs.items():
        worst = max(r["steps"], key=lambda st: st[1])
        texts_ok = all(same(st[3], st[4]) for st in r["steps"])
        lines.append(f"  {editor}: edits {' '.join(f'{x:.1f}' for x in r['edit_s'])}s; texts as expected={texts_ok}; "
                     f"UI cpu max {worst[1]:.2f}s ({worst[0]}); ping_longest={r['ping']:.0f}ms; "
                     f"VmRSS={r['memory'].get('VmRSS', 0) // 1024}MB VmHWM={r['memory'].get('VmHWM', 0) // 1024}MB; "
                     f"{r['ended']}")
        lines.append("    " + " ".join(f"{st[0]}:{st[1]:.2f}s/{st[2]:.1f}s/{fingerprint(st[3])}"
                                      f"{'' if same(st[3], st[4]) else '!'}" for st in r["steps"]))
        if editor == "spinacz":
            passed &= texts_ok and worst[1] <= 0.25 and r["exit_ok"]
    if "spinacz" in runs and "plain" in runs:
        a, b = runs["spinacz"], runs["plain"]
        alike = all(same(x[3], y[3]) for x, y in zip(a["steps"], b["steps"]))
        rss_ok = a["memory"].get("VmRSS", 0) <= b["memory"].get("VmRSS", 0)
        hwm_ok = a["memory"].get("VmHWM", 0) <= b["memory"].get("VmHWM", 0)
        lines.append(f"  side by side: texts equal to the plain editor's at every step={alike}; "
                     f"VmRSS <= plain: {rss_ok}; VmHWM <= plain: {hwm_ok}")
        passed &= alike and rss_ok and hwm_ok
    else:
        lines.append("  side by side: not compared (run with --editor both, and both runs must end)")
    return "\n".join(lines), passed


def lines_30mb():
    return text_file("lines-30mb.txt", lambda: short_lines(1000 * 1000))


def autoscroll_session(s):
    """The drag below the area held 4 s; the figures of one editor."""
    path, text = lines_30mb()
    s.paste_from_other(path)
    s.key("ctrl+Home")
    s.settle(quiet=0.5)
    width, height = s.geometry()
    x = width * 3 // 4
    pinger = Pinger(s)
    with pinger:
        s.run(["xdotool", "mousemove", "--window", s.window, str(x), str(height // 2), "mousedown", "1"], 10)
        time.sleep(0.3)
        cpu0, start = s.ui_cpu(), time.monotonic()
        # 60 px past the window's bottom edge: the pointer stays grabbed by
        # the area, and the editor's timer scrolls a line at every tick, a
        # millisecond or two apart.
        s.run(["xdotool", "mousemove", "--window", s.window, str(x), str(height + 60)], 10)
        time.sleep(4.0 - (time.monotonic() - start))
        cpu = s.ui_cpu() - cpu0
        s.run(["xdotool", "mouseup", "1"], 10)
        s.settle(quiet=0.5, deadline=60)
        seconds, primary = s.read_selection("primary", 30)
    copied = s.read_back(keys=("ctrl+c",))
    # A run of whole lines from the line pressed: the press lands within a
    # line, so the first is taken from where it was pressed on.
    lines = (primary or b"").count(b"\n")
    first_end = (primary or b"").find(b"\n") + 1
    whole = primary is not None and lines > 0 and text.find(primary[first_end:]) >= 0 and \
        text.find(primary) >= 0 and (text.find(primary) + first_end) % 30 == 0
    memory = memory_kb(s.app.pid)
    ended, ok = s.quit()
    return {"cpu": cpu, "lines": lines, "whole": whole, "same_as_copy": same(primary, copied),
            "read_s": seconds, "bytes": len(primary or b""), "ping": pinger.longest_ms(), "memory": memory,
            "ended": ended, "exit_ok": ok}


def case_autoscroll(args, cpus):
    runs, lines, passed = editor_runs(args, cpus, autoscroll_session)
    for editor, r in runs.items():
        per_line = r["cpu"] / max(1, r["lines"]) * 1000
        r["per_line"] = per_line
        lines.append(f"  {editor}: UI cpu {r['cpu']:.2f}s in 4 s; {r['lines']} lines selected, "
                     f"{per_line:.2f} ms a line; primary {r['bytes']}B read in {r['read_s']:.2f}s, whole lines="
                     f"{r['whole']}, as Ctrl+C copies={r['same_as_copy']}; ping_longest={r['ping']:.0f}ms; "
                     f"VmRSS={r['memory'].get('VmRSS', 0) // 1024}MB; {r['ended']}")
        passed &= r["whole"] and r["same_as_copy"] and r["ping"] <= 500 and r["exit_ok"]
    if "spinacz" in runs and "plain" in runs:
        ratio = runs["spinacz"]["per_line"] / max(runs["plain"]["per_line"], 1e-9)
        lines.append(f"  side by side: UI cpu per line {ratio:.2f} times the plain editor's")
        passed &= ratio <= 1.5
    return "\n".join(lines), passed


CASES = {"freeze8": case_freeze8, "own1": case_own1, "busyread": case_busyread, "runread": case_runread,
         "sevensteps": None, "autoscroll": None}
# The cases that --editor both runs in both programs, side by side.
SIDE_BY_SIDE = {"sevensteps": case_sevensteps, "autoscroll": case_autoscroll}


def editor_program(args, editor):
    if editor == "plain":
        return args.plain_editor, "plain editor"
    return os.path.join(args.build, "app", "spinacz"), "Spinacz riraza"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build folder (its app/spinacz is run)")
    parser.add_argument("--cpus", default="all", help="all, or a taskset list such as 0 or 0,1")
    parser.add_argument("--case", nargs="+", choices=list(CASES), default=list(CASES))
    parser.add_argument("--editor", choices=["spinacz", "plain", "both"], default="spinacz",
                        help="which program the cases drive (sevensteps, autoscroll: both sets them side by side)")
    parser.add_argument("--plain-editor", help="bench_app_plain_editor (default: the build's, else ./build's)")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.probe = os.path.join(args.build, "bench", "app", "bench_app_wm_ping_probe")
    if not args.plain_editor:
        candidates = [os.path.join(d, "bench", "app", "bench_app_plain_editor")
                      for d in (args.build, os.path.join(REPO, "build"))]
        args.plain_editor = next((c for c in candidates if os.path.exists(c)), candidates[-1])
    for tool in ("Xvfb", "openbox", "dbus-daemon", "xdotool", "xclip", "xprop", "taskset"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing")
    if not os.path.exists(args.probe):
        sys.exit(f"no {args.probe}: build bench_app_wm_ping_probe")

    all_passed = True
    for case in args.case:
        started = time.monotonic()
        if case in SIDE_BY_SIDE:
            line, passed = SIDE_BY_SIDE[case](args, args.cpus)
        else:
            program, name = editor_program(args, "plain" if args.editor == "plain" else "spinacz")
            try:
                with Session(program, args.cpus, args.probe, name) as s:
                    line, passed = CASES[case](s)
            except Failure as e:
                line, passed = f"could not be driven: {e}", False
        all_passed &= passed
        print(f"{case} cpus={args.cpus} ({time.monotonic() - started:.0f}s): {verdict(passed)} {line}", flush=True)
    return 0 if all_passed else 1


if __name__ == "__main__":
    sys.exit(main())
