"""Start-up benchmark of the real window: a cold launch with a PDF argument, broken into phases, and sign-in
submit to page 1 drawn. Prints the median of several runs of each phase, in milliseconds after process start,
beside its goal and poppler's time for the same page. Then the memory of the page's web process by phase: with no
file (the interface alone), with the 300-page file open in the viewer and then the page editor, and the same with a
1000-page file; each reading also split by the kind of memory it sits in (see `memory_by_kind`).

    python3 tests/desktop/cold_start_bench.py [--app build/bench/ludrin-paper] [--runs 5] [--pages 300]

The application must honour --automation (a build with LUDRIN_TEST_HOOKS=ON; the `bench` preset is the release
build with that switch). The training-service stand-in is started on the build's own service origin (read from
the build's CMakeCache.txt). Each run has a fresh home folder: the sign-in runs start signed out and submit the
form; the launch runs start with the token a sign-in run stored, so they open signed in.

Beside each launch the benchmark runs its reference (`bare_view.c`, built here with the system compiler): a bare
WebKitGTK window whose page does nothing but start the app's own engine (its built chunk and binary), open the same
file and draw page 1 on a canvas. It shows what this machine's web view and engine take without any interface.

Where the times come from: the shell logs when its window is first shown and when the process started; the page
marks its own moments ("ludrin:<moment>" performance marks), read through WebDriver once page 1 is drawn.
"""
import argparse
import glob
import os
import re
import shlex
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
from signin_backend_test import FILL, StandIn, wait_until  # noqa: E402
from webdriver import DesktopSession, find_app, wait_until as poll  # noqa: E402

# (moment, label) in the order a signed-in launch usually passes them.
LAUNCH_PHASES = [
    ("window-shown", "window shown"),
    ("page-load-start", "page load started"),
    ("page-committed", "page committed (shell)"),
    ("script-running", "page script running"),
    ("interface-shown", "interface visible"),
    ("sign-in-known", "sign-in state known"),
    ("file-bytes", "file bytes in the page"),
    ("engine-ready", "engine ready (compiled)"),
    ("document-opened", "document opened (engine)"),
    ("viewer-engine", "viewer has its engine"),
    ("page-1-requested", "page 1 asked of the engine"),
    ("page-1-image", "page 1 image in the page"),
    ("page-1-drawn", "page 1 drawn"),
]

MARKS = """return { origin: performance.timeOrigin,
  marks: performance.getEntriesByType('mark').filter((m) => m.name.startsWith('ludrin:'))
    .map((m) => [m.name.slice(7), m.startTime]) };"""
DRAWN = "return performance.getEntriesByName('ludrin:page-1-drawn', 'mark').length > 0"
SHOWN = re.compile(r"Window `main` shown ([\d.]+) ms after process start \(process started at ([\d.]+) ms")
COMMITTED = re.compile(r"Window `main` page committed ([\d.]+) ms after process start")


HERE = os.path.dirname(os.path.abspath(__file__))
BARE_PHASES = ("window-shown", "page-load-start", "page-committed", "script-running", "engine-ready",
               "document-opened", "page-1-image", "page-1-drawn")


def build_bare_view(work):
    """Compiles the reference window; None (with a warning) where the compiler or WebKitGTK's headers are missing."""
    out = os.path.join(work, "bare_view")
    try:
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], check=True,
                               capture_output=True, text=True).stdout.split()
        subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, "bare_view.c"), *flags], check=True,
                       capture_output=True, text=True, timeout=120)
    except (OSError, subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
        print(f"warning: the reference window could not be built ({e}); its column stays empty", flush=True)
        return None
    return out


def bare_launch(program, assets, pdf):
    """One launch of the reference window: its moments in ms after process start."""
    chunk = os.path.basename(glob.glob(os.path.join(assets, "worker-engine-*.js"))[0])
    binary = os.path.basename(glob.glob(os.path.join(assets, "pdfium-*.wasm"))[0])
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="disabled:")
    args = [program, assets, chunk, binary, pdf]
    # The shell's own choice on a machine without a GPU render node (see velun's compositing rule).
    if not glob.glob("/dev/dri/renderD*"):
        env.setdefault("GDK_GL", "disable")
        env.setdefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1")
        args.append("--no-compositing")
    proc = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1400x900x24", *args], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    moments = {}
    timer = threading.Timer(60, lambda: os.killpg(proc.pid, 15))
    timer.start()
    try:
        for line in proc.stdout:
            head, _, at = line.strip().rpartition(" ")
            if head.startswith("moment failed"):
                raise RuntimeError(f"the reference window failed: {line.strip()}")
            if head.startswith("moment "):
                moments[head[7:]] = float(at)
            if "page-1-drawn" in moments:
                break
    finally:
        timer.cancel()
        try:
            os.killpg(proc.pid, 15)
        except ProcessLookupError:
            pass
        proc.wait(30)
    if "page-1-drawn" not in moments:
        raise RuntimeError("the reference window did not draw page 1")
    return moments


def text_pdf(pages):
    """A PDF of `pages` A4 pages, each with a heading, a few lines of text and a frame."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kids = []
    for n in range(1, pages + 1):
        lines = [f"BT /F1 28 Tf 72 760 Td (Page {n} of {pages}) Tj ET"]
        lines += [f"BT /F1 11 Tf 72 {720 - 16 * i} Td (Line {i + 1} of page {n}: the quick brown fox jumps over "
                  f"the lazy dog.) Tj ET" for i in range(30)]
        lines.append("0.2 0.3 0.6 RG 2 w 50 50 495 742 re S")
        ops = "\n".join(lines)
        content = len(objects) + 1
        objects.append(f"<< /Length {len(ops)} >>\nstream\n{ops}\nendstream")
        kids.append(len(objects) + 1)
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                       f"/Contents {content} 0 R >>")
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in kids)}] /Count {pages} >>"
    body, offsets = "%PDF-1.4\n", []
    for i, obj in enumerate(objects):
        offsets.append(len(body))
        body += f"{i + 1} 0 obj\n{obj}\nendobj\n"
    xref = len(body)
    body += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n" + "".join(f"{o:010d} 00000 n \n" for o in offsets)
    body += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n"
    return body.encode("latin-1")


def pdftoppm_first_page(pdf, work, runs):
    """Median wall time of poppler drawing page 1 of `pdf` at 150 dpi (ms): the reference for page 1 drawn."""
    times = []
    for i in range(runs):
        t0 = time.perf_counter()
        subprocess.run(["pdftoppm", "-r", "150", "-f", "1", "-l", "1", "-png", pdf, os.path.join(work, f"ref-{i}")],
                       check=True, timeout=60)
        times.append((time.perf_counter() - t0) * 1000)
    return median(times)


def service_port(app):
    """The port of the training-service origin the build at `app` was made for."""
    cache = os.path.join(os.path.dirname(os.path.abspath(app)), "CMakeCache.txt")
    with open(cache) as f:
        m = re.search(r"^LUDRIN_TRAINING_SERVICE_ORIGIN:\w+=http://127\.0\.0\.1:(\d+)\s*$", f.read(), re.M)
    if not m:
        raise SystemExit(f"{cache}: the build's training-service origin is not a loopback http origin")
    return int(m.group(1))


def wait_for_free_port(port):
    """Another run's stand-in may still hold the build's port: wait for it to go."""
    def free():
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return True
            except OSError:
                return False
    if not wait_until(free, 60):
        raise SystemExit(f"port {port} of the training-service origin stays busy")


def native_moments(logs):
    """The shell's own moments in the logs: window shown and page committed (ms after process start)."""
    out = {}
    for path in logs:
        with open(path, errors="replace") as f:
            for line in f:
                if m := SHOWN.search(line):
                    out["window-shown"], out["started"] = float(m.group(1)), float(m.group(2))
                elif m := COMMITTED.search(line):
                    out["page-committed"] = float(m.group(1))
    return out


def native_launch(app, home, pdf):
    """A launch without WebDriver (any build, the plain release one too): the shell's moments only."""
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, DBUS_SESSION_BUS_ADDRESS="disabled:")
    for key in ("XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
        env.pop(key, None)
    log = os.path.join(home, "native.log")
    with open(log, "wb") as out:
        app_cmd = f"exec {shlex.quote(os.path.abspath(app))} {shlex.quote(pdf)}"
        proc = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1400x900x24", "bash", "-c", app_cmd], env=env,
                                stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        found = wait_until(lambda: "page-committed" in native_moments([log]) and native_moments([log]), 60)
    finally:
        os.killpg(proc.pid, 15)
        proc.wait(30)
    if not found:
        raise RuntimeError(f"{app}: no page-committed line in {log}")
    return found


def read_timeline(session, home):
    """Moments of this launch in milliseconds after process start."""
    page = session.run(MARKS)
    logs = glob.glob(os.path.join(home, ".local", "state", "*", "*.log"))
    native = native_moments(logs)
    if "started" not in native:
        raise RuntimeError(f"no window-shown line in the log ({logs})")
    started = native.pop("started")
    out = dict(native, **{"page-load-start": page["origin"] - started})
    for name, at in page["marks"]:
        out[name] = page["origin"] + at - started
    return out


def launch(app, home, pdf, sign_in):
    env = {"DBUS_SESSION_BUS_ADDRESS": "disabled:"}
    with DesktopSession(app, args=[pdf], home=home, env=env) as s:
        s.wait_for_page("velun://localhost/", timeout=60)
        if sign_in:
            if not wait_until(lambda: s.run(FILL, "input[type=email]", "ada@example.org"), 60):
                raise RuntimeError("no sign-in form")
            s.run(FILL, "input[type=password]", "correct-horse-1")
            s.run("document.querySelector('form button[type=submit]').click(); return true;")
        deadline = time.time() + 90
        while not s.run(DRAWN):
            if time.time() > deadline:
                s.screenshot(os.path.join(home, "..", "cold-start-bench-failure.png"))
                raise RuntimeError(f"page 1 was not drawn; see {s.log_path}")
            time.sleep(0.02)
        return read_timeline(s, home)


def web_processes(app_pid):
    """Pids of the WebKit web processes under the application's process."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    def under(pid):
        while pid > 1:
            pid = parents.get(pid, 0)
            if pid == app_pid:
                return True
        return False
    found = []
    for pid in parents:
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/exe")) == "WebKitWebProcess" and under(pid):
                found.append(pid)
        except OSError:
            pass
    return found


def memory_mb(pid):
    """Resident and proportional set size of a process, in MB."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Rss", "Pss"):
                values[key] = int(rest.split()[0]) / 1024
    return values["Rss"], values["Pss"]


# What a web process's resident memory is made of, by the kind of mapping it sits in.
MEMORY_KINDS = ("wasm and array buffers", "compiled code", "heap", "files")
GIB = 1 << 30


def memory_by_kind(pid):
    """Resident MB of one process by kind: large anonymous reservations (WebAssembly memories and the cage of
    array buffers), anonymous executable mappings (compiled scripts and WebAssembly), other anonymous memory
    (the allocators' heaps: objects, strings, decoded images, layers) and file mappings (libraries, fonts)."""
    kinds = dict.fromkeys(MEMORY_KINDS, 0.0)
    size = perms = path = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split()
            if "-" in head[0] and len(head) >= 5 and not head[0].endswith(":"):
                start, end = (int(x, 16) for x in head[0].split("-"))
                size, perms, path = end - start, head[1], head[5] if len(head) > 5 else ""
            elif head[0] == "Rss:":
                anon = not path or path.startswith("[anon") or path == "[heap]"
                if not anon:
                    kind = "files"
                elif "x" in perms:
                    kind = "compiled code"
                elif size >= GIB:
                    kind = "wasm and array buffers"
                else:
                    kind = "heap"
                kinds[kind] += int(head[1]) / 1024
    return kinds


def page_memory(session, home, app):
    """The memory of the page's web process (the largest one of the application), once it has settled."""
    found = find_app(app, home)
    if not found:
        raise RuntimeError("the application's process was not found")
    pids = web_processes(found[0])
    if not pids:
        raise RuntimeError("no web process under the application")
    # The first renders leave pixel copies that the collectors free a few seconds later: the first reading is taken
    # 5 s after the moment, and the memory counts as settled when four readings a second apart stay within 1 %.
    time.sleep(5)
    settled, readings = time.time() + 30, []
    while True:
        pid, now = max(((pid, memory_mb(pid)) for pid in pids), key=lambda m: m[1][0])
        readings = (readings + [now[0]])[-4:]
        if len(readings) == 4 and max(readings) - min(readings) < 0.01 * min(readings) or time.time() > settled:
            return now + (memory_by_kind(pid),)
        time.sleep(1)


PAGE_EDITOR_TAB = '[role="tab"][data-view="pageEditor"]'
TILES = "return document.querySelectorAll('[data-testid=\"page-tile\"] img').length"


INTERFACE = "return performance.getEntriesByName('ludrin:interface-shown', 'mark').length > 0"


def memory_run(app, home, pdf):
    """Memory readings (RSS, PSS, by kind) after a signed-in launch: with no file, the interface once shown; with
    `pdf`, the viewer once page 1 is drawn and then the page editor once its first tiles show."""
    env = {"DBUS_SESSION_BUS_ADDRESS": "disabled:"}
    with DesktopSession(app, args=[pdf] if pdf else [], home=home, env=env) as s:
        s.wait_for_page("velun://localhost/", timeout=60)
        if not pdf:
            if not poll(lambda: s.run(INTERFACE), 90, 0.05):
                raise RuntimeError(f"the interface was not shown; see {s.log_path}")
            return [page_memory(s, home, app)]
        if not poll(lambda: s.run(DRAWN), 90, 0.05):
            raise RuntimeError(f"page 1 was not drawn; see {s.log_path}")
        viewer = page_memory(s, home, app)
        s.run("document.querySelector(arguments[0]).click(); return true;", PAGE_EDITOR_TAB)
        if not poll(lambda: s.run(TILES) >= 4, 90, 0.1):
            raise RuntimeError(f"the page editor showed no tiles; see {s.log_path}")
        return [viewer, page_memory(s, home, app)]


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--app", default=os.environ.get("LUDRIN_APP", "build/bench/ludrin-paper"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--pages", type=int, default=300)
    parser.add_argument("--memory-runs", type=int, default=3, help="0 leaves the memory rows out")
    parser.add_argument("--launch-runs", type=int, help="signed-in launches (default: --runs; 0 leaves them out)")
    parser.add_argument("--assets", default=os.path.join(HERE, "..", "..", "frontend", "editor", "dist", "assets"),
                        help="the built web assets the app embeds (the reference window takes the engine from them)")
    parser.add_argument("--plain", metavar="APP", help="also launch this build without WebDriver (the release build) "
                        "and print the shell's own moments")
    args = parser.parse_args()
    if not os.access(args.app, os.X_OK):
        raise SystemExit(f"{args.app}: no such program (build it: cmake --preset bench && cmake --build --preset bench)")

    resources = os.path.join(os.path.dirname(os.path.abspath(args.app)), "resources")
    if not os.path.isdir(os.path.join(resources, "runtime", "jre")) or not glob.glob(os.path.join(resources, "libs", "*.jar")):
        print(f"warning: no Java runtime or processing server under {resources}: the local server does not start, "
              "so its start does not weigh on these figures (build the cold_start_bench target)", flush=True)

    work = tempfile.mkdtemp(prefix="ludrin-cold-start-")
    port = service_port(args.app)
    wait_for_free_port(port)
    stand_in = StandIn(port)
    try:
        pdf = os.path.join(work, "document.pdf")
        with open(pdf, "wb") as f:
            f.write(text_pdf(args.pages))
        sign_ins, launches = [], []
        token_file = None
        # One unmeasured launch first: the disk cache is warm for every measured run.
        for i in range(args.runs + 1):
            home = os.path.join(work, f"sign-in-{i}")
            os.makedirs(home)
            t = launch(args.app, home, pdf, sign_in=True)
            if i > 0:
                sign_ins.append(t["page-1-drawn"] - t["sign-in-submitted"])
                print(f"sign-in run {i}: submit -> page 1 drawn {sign_ins[-1]:.0f} ms ("
                      + ", ".join(f"{k} {v:.0f}" for k, v in sorted(t.items(), key=lambda kv: kv[1])) + ")", flush=True)
            found = [os.path.join(d, "tokens.json") for d, _, names in os.walk(home) if "tokens.json" in names]
            if found:
                token_file = (found[0], os.path.relpath(found[0], home))
        if not token_file:
            raise SystemExit("the sign-in left no stored token (tokens.json) to launch signed in with")
        bare_program = build_bare_view(work)
        bares = []
        for i in range(args.runs if args.launch_runs is None else args.launch_runs):
            if bare_program:
                bares.append(bare_launch(bare_program, os.path.abspath(args.assets), pdf))
                print(f"reference run {i + 1}: " + ", ".join(f"{k} {v:.0f}" for k, v in bares[-1].items()), flush=True)
            home = os.path.join(work, f"launch-{i}")
            os.makedirs(os.path.dirname(os.path.join(home, token_file[1])))
            shutil.copy(token_file[0], os.path.join(home, token_file[1]))
            t = launch(args.app, home, pdf, sign_in=False)
            launches.append(t)
            print(f"launch run {i + 1}: " + ", ".join(f"{k} {v:.0f}" for k, v in sorted(t.items(), key=lambda kv: kv[1])),
                  flush=True)
        memory = {}
        for pages in ((None, args.pages, 1000) if args.memory_runs > 0 else ()):
            big = None
            if pages:
                big = os.path.join(work, f"memory-{pages}.pdf")
                with open(big, "wb") as f:
                    f.write(text_pdf(pages))
            labels = ([f"{pages}-page file in the viewer", f"{pages}-page file in the page editor"] if pages
                      else ["no file, interface shown"])
            for i in range(args.memory_runs):
                home = os.path.join(work, f"memory-{pages or 0}-{i}")
                os.makedirs(os.path.dirname(os.path.join(home, token_file[1])))
                shutil.copy(token_file[0], os.path.join(home, token_file[1]))
                for label, reading in zip(labels, memory_run(args.app, home, big)):
                    memory.setdefault(label, []).append(reading)
                    print(f"memory run {i + 1}, {label}: RSS {reading[0]:.0f} MB (PSS {reading[1]:.0f}; "
                          + ", ".join(f"{k} {v:.0f}" for k, v in reading[2].items()) + ")", flush=True)
        plain = []
        for i in range(args.runs if args.plain else 0):
            home = os.path.join(work, f"plain-{i}")
            os.makedirs(home)
            plain.append(native_launch(args.plain, home, pdf))
    finally:
        stand_in.stop()

    reference = pdftoppm_first_page(pdf, work, args.runs)
    goals = {"interface-shown": 500, "engine-ready": 900, "page-1-drawn": 1500}
    print(f"\nCold launch with a {args.pages}-page PDF, signed in ({args.app}, median of {args.runs} runs, ms):")
    print(f"  {'phase':<28}{'after start':>12}{'step':>8}{'goal (after start)':>20}{'bare view, engine alone':>25}")
    previous = 0.0
    for key, label in LAUNCH_PHASES:
        at = median([t[key] for t in launches if key in t])
        goal = f"{goals[key]:>20}" if key in goals else f"{'':>20}"
        bare = f"{median([b[key] for b in bares]):>25.0f}" if bares and key in BARE_PHASES else ""
        print(f"  {label:<28}{at:>12.0f}{at - previous:>8.0f}{goal}{bare}")
        previous = at
    total = median([t["page-1-drawn"] for t in launches])
    asked = median([t["page-1-drawn"] - t["page-1-requested"] for t in launches if "page-1-requested" in t])
    print(f"  {'total (process start -> page 1 drawn)':<40}{total:>8.0f}   goal 1500; pdftoppm page 1: {reference:.0f}")
    print(f"  {'page 1 asked -> drawn':<40}{asked:>8.0f}   goal 150")
    print(f"Sign-in submit -> page 1 drawn (median of {args.runs}): {median(sign_ins):.0f} ms   goal 800")
    if memory:
        goals = {f"{args.pages}-page file in the viewer": 400, "1000-page file in the viewer": 800,
                 "1000-page file in the page editor": 800}
        print(f"Memory of the page's web process (median of {args.memory_runs}, MB):")
        print(f"  {'phase':<36}{'RSS':>6}{'PSS':>6}" + "".join(f"{k:>24}" for k in MEMORY_KINDS) + f"{'goal (RSS)':>12}")
        for label, readings in memory.items():
            kinds = "".join(f"{median([r[2][k] for r in readings]):>24.0f}" for k in MEMORY_KINDS)
            goal = f"{goals[label]:>12}" if label in goals else ""
            print(f"  {label:<36}{median([r[0] for r in readings]):>6.0f}{median([r[1] for r in readings]):>6.0f}"
                  f"{kinds}{goal}")
    if plain:
        print(f"{args.plain} without WebDriver (median of {args.runs}): window shown "
              f"{median([t['window-shown'] for t in plain]):.0f} ms, page committed "
              f"{median([t['page-committed'] for t in plain]):.0f} ms after process start")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
