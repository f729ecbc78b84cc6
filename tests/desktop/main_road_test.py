"""Desktop: the main road. Launch with a PDF on the command line, sign in, see the file in the
workbench with page 1 drawn in the viewer, compress it into a second version, download it (into the test
folder, no dialog), hand another PDF over by a second launch, quit, and the processing server is gone."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from signin_backend_test import APP, FILL, StandIn, wait_until  # noqa: E402
from webdriver import DesktopSession  # noqa: E402

# Page 1 of the shown document is drawn: the viewer has loaded it and its page image has pixels.
PAGE_DRAWN = ("const img = document.querySelector("
              "'[data-testid=\"viewer-host\"][data-loaded=\"true\"] .viewer-page img');"
              "return !!img && img.complete && img.naturalWidth > 0;")

# Screenshots of each step, kept next to the build (not in the source tree).
SHOTS = os.environ.get("LUDRIN_SHOTS", os.path.join(os.path.dirname(os.path.abspath(APP)), "main-road-shots"))


def square_pdf():
    """A one-page A4 PDF with a filled black square."""
    ops = "0 0 0 rg 100 100 300 300 re f"
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        f"<< /Length {len(ops)} >>\nstream\n{ops}\nendstream",
    ]
    body, offsets = "%PDF-1.4\n", []
    for i, obj in enumerate(objects):
        offsets.append(len(body))
        body += f"{i + 1} 0 obj\n{obj}\nendobj\n"
    xref = len(body)
    body += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n"
    body += "".join(f"{o:010d} 00000 n \n" for o in offsets)
    body += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n"
    return body.encode("latin-1")


# A field of every document record the workbench stored in the page's database.
STORED_FIELD = """const [FIELD, done] = arguments;
(async () => {
  const names = [];
  for (const info of await indexedDB.databases()) {
    const db = await new Promise((ok, fail) => { const r = indexedDB.open(info.name); r.onsuccess = () => ok(r.result); r.onerror = fail; });
    for (const store of db.objectStoreNames) {
      const all = await new Promise((ok) => { const r = db.transaction(store).objectStore(store).getAll(); r.onsuccess = () => ok(r.result); r.onerror = () => ok([]); });
      for (const record of all) if (record && typeof record.name === 'string') names.push(record[FIELD]);
    }
    db.close();
  }
  return names;
})().then(done, () => done([]));"""


# Clicks the workbench bar's enabled Download button; answers whether there was one.
CLICK_DOWNLOAD = ("const bar = document.querySelector('[data-testid=workbench-bar]');"
                  "const b = bar && [...bar.querySelectorAll('button')]"
                  ".find((e) => e.textContent.trim() === 'Download' && !e.disabled);"
                  "if (b) b.click(); return !!b;")


def complete_pdfs(folder):
    """Names of the finished PDF files in `folder`: they start with %PDF and end with %%EOF (the engine's
    partial file, "<name>.wkdownload", does not count)."""
    found = []
    for name in os.listdir(folder) if os.path.isdir(folder) else []:
        if name.endswith(".wkdownload"):
            continue
        try:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
        except OSError:
            continue
        if data.startswith(b"%PDF") and b"%%EOF" in data[-1024:]:
            found.append(name)
    return found


def app_env_of(home):
    """The environment of the running application started for `home`."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"ludrin-paper" not in f.read().split(b"\0")[0]:
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
            if env.get(b"HOME") == home.encode():
                return {k.decode(): v.decode() for k, v in env.items()}
        except OSError:
            pass
    return None


def java_pids_of(home):
    """Java processes started with this HOME (the processing server of this session)."""
    pids = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read()
            if b"java" not in cmd:
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"HOME={home}".encode() in f.read().split(b"\0"):
                    pids.append(int(pid))
        except OSError:
            pass
    return pids


class MainRoad(unittest.TestCase):
    def setUp(self):
        self.stand_in = StandIn()
        self.addCleanup(self.stand_in.stop)
        os.makedirs(SHOTS, exist_ok=True)

    def test_open_sign_in_view_quit(self):
        with tempfile.TemporaryDirectory() as home:
            pdf = os.path.join(home, "square.pdf")
            with open(pdf, "wb") as f:
                f.write(square_pdf())
            downloads = os.path.join(home, "downloaded")
            os.makedirs(downloads)
            s = DesktopSession(APP, args=[pdf], home=home,
                               env={"DBUS_SESSION_BUS_ADDRESS": "disabled:", "LUDRIN_TEST_DOWNLOAD_DIR": downloads,
                                    # WebKit's driver takes screenshots of composited views only.
                                    "VELUN_COMPOSITING": "on"})
            with s:
                def shot(name):
                    s.screenshot(os.path.join(SHOTS, f"{name}.png"))

                def step(name, probe, timeout, message):
                    value = wait_until(probe, timeout)
                    shot(name if value else f"{name}-failed")
                    if not value:
                        with open(s.log_path, errors="replace") as log:
                            sys.stderr.write(log.read()[-4000:])
                    self.assertTrue(value, message)
                    return value

                s.wait_for_page("velun://localhost/")
                step("1-sign-in", lambda: s.run(FILL, "input[type=email]", "ada@example.org"), 30, "no sign-in form")
                self.assertTrue(s.run(FILL, "input[type=password]", "correct-horse-1"))
                s.run("document.querySelector('form button[type=submit]').click(); return true;")
                step("2-backend-healthy", lambda: s.run(
                    "const e = document.querySelector('[data-testid=backend-status]');"
                    "return !!e && e.dataset.status === 'healthy'"), 90, "processing server not healthy")
                step("3-file-in-workbench", lambda: s.run(
                    "return !!document.querySelector('[data-testid=workbench-bar]')") and
                     "square.pdf" in s.run_async(STORED_FIELD, "name"), 30, "opened file not in the workbench")
                step("4-viewer-page-1", lambda: s.run(PAGE_DRAWN), 60, "viewer did not draw page 1")
                self.assertTrue(java_pids_of(home), "no processing server process for this session")

                # Compress on the processing server: the file gets a second version.
                step("5-compress-selected", lambda: s.run(
                    "const a = document.querySelector('[data-testid=tool-entry][data-tool-id=compress] a');"
                    "if (a) a.click();"
                    "return !!document.querySelector('[data-testid=compress-run]:not([disabled])')"), 30,
                    "compress tool did not open")
                s.run("document.querySelector('[data-testid=compress-run]').click(); return true;")
                step("6-compressed", lambda: s.run("return !!document.querySelector("
                                                   "'[data-testid=tool-review] [data-testid=tool-undo]')") and
                     2 in s.run_async(STORED_FIELD, "versionNumber") and s.run(PAGE_DRAWN), 90,
                     "compress made no second version")

                # Download: in a test run the shell saves into the test folder instead of asking.
                self.assertTrue(wait_until(lambda: s.run(CLICK_DOWNLOAD), 15), "no enabled Download button")
                step("7-downloaded", lambda: complete_pdfs(downloads), 30, "the download did not arrive as a PDF")

                # A second launch with another PDF hands it to the running window and ends.
                other = os.path.join(home, "second.pdf")
                with open(other, "wb") as f:
                    f.write(square_pdf())
                app_env = app_env_of(home)
                self.assertIsNotNone(app_env, "running application not found")
                env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=app_env["XDG_RUNTIME_DIR"])
                env.update({k: app_env[k] for k in ("DISPLAY", "XAUTHORITY") if k in app_env})
                second = subprocess.run([os.path.abspath(APP), other], env=env, capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(second.returncode, 0, second.stderr)
                step("8-second-launch", lambda: "second.pdf" in s.run_async(STORED_FIELD, "name") and s.run(PAGE_DRAWN), 60,
                     "the second launch's file did not reach the window")
            # Quitting the application takes its processing server down with it.
            self.assertTrue(wait_until(lambda: not java_pids_of(home), 30),
                            f"processing server still running: {java_pids_of(home)}")


if __name__ == "__main__":
    unittest.main()
