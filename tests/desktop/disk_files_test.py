"""Desktop test of the disk commands: the real binary under Xvfb, driven through WebKitWebDriver.

A page registers a document path, the file changes on disk, and the page hears
"disk-files-changed" with the path as it registered it; the page also learns a file's state,
publishes a staged result beside it and prints a PDF (to a file: a virtual display has nobody to
answer the print dialog).
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from pdf_objects import pdf_bytes  # noqa: E402
from webdriver import DesktopSession, InvokeError, wait_until  # noqa: E402

APP = os.environ.get("LUDRIN_APP", "build/test/ludrin-paper")

RECORD = """const done = arguments[0];
  window.__disk = [];
  window.__VELUN__.event.listen('disk-files-changed', (e) => window.__disk.push(e.payload)).then(() => done(true));"""


def minimal_pdf(path, sizes):
    """A PDF with one empty page per (width, height), cross-reference table included."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(f"{3 + i} 0 R" for i in range(len(sizes))),
                                                            len(sizes))]
    objects += [f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w} {h}] >>" for w, h in sizes]
    with open(path, "wb") as f:
        f.write(pdf_bytes(objects))


class DiskFiles(unittest.TestCase):
    """One application for all the tests: its printed pages go to a file instead of the dialog."""

    @classmethod
    def setUpClass(cls):
        cls.home_dir = tempfile.TemporaryDirectory()
        cls.home = cls.home_dir.name
        cls.exported = os.path.join(cls.home, "printed.pdf")
        cls.session = DesktopSession(APP, home=cls.home, env={"LUDRIN_TEST_PRINT_EXPORT": cls.exported})
        cls.session.__enter__()
        cls.session.wait_for_page("velun://localhost/")

    @classmethod
    def tearDownClass(cls):
        cls.session.__exit__(None, None, None)
        cls.home_dir.cleanup()

    def test_a_watched_file_changed_on_disk_reaches_the_page(self):
        s, home = self.session, self.home
        docs = os.path.join(home, "docs")
        os.makedirs(docs)
        doc = os.path.join(docs, "report.pdf")
        with open(doc, "wb") as f:
            f.write(b"%PDF-1.4 first")
        s.run_async(RECORD)
        # Registered through a spelling with a relative part: the event names it as sent.
        registered = os.path.join(docs, ".", "..", "docs", "report.pdf")
        self.assertIsNone(s.invoke("watch_disk_paths", {"paths": [registered]}))

        with open(doc, "wb") as f:
            f.write(b"%PDF-1.4 second version")
        got = wait_until(lambda: s.run("return window.__disk"))
        self.assertEqual(got, [{"paths": [registered]}])

        state = s.invoke("file_disk_state", {"path": doc})
        self.assertEqual((state["availability"], state["size"]), ("present", 23))
        os.remove(doc)
        self.assertEqual(wait_until(lambda: len(s.run("return window.__disk")) > 1 and s.run("return window.__disk")),
                         [{"paths": [registered]}, {"paths": [registered]}])
        self.assertEqual(s.invoke("file_disk_state", {"path": doc}), {"availability": "gone"})

        # A staged result gets its final name, and never replaces a file already there.
        staged = os.path.join(docs, "report.pdf.tmp")
        with open(staged, "wb") as f:
            f.write(b"%PDF-1.4 result")
        self.assertIsNone(s.invoke("publish_processing_file", {"temporary": staged, "path": doc}))
        with open(doc, "rb") as f:
            self.assertEqual(f.read(), b"%PDF-1.4 result")
        with open(staged, "wb") as f:
            f.write(b"%PDF-1.4 again")
        with self.assertRaises(InvokeError) as refused:
            s.invoke("publish_processing_file", {"temporary": staged, "path": doc})
        self.assertEqual(str(refused.exception), "File exists (os error 17)")
        self.assertTrue(os.path.exists(staged))

        self.assertIsNone(s.invoke("unwatch_disk_paths"))
        count = len(s.run("return window.__disk"))
        with open(doc, "ab") as f:
            f.write(b" more")
        time.sleep(0.5)
        self.assertEqual(len(s.run("return window.__disk")), count)

    def test_print_and_drag_capture_commands_answer_the_page(self):
        s, home, exported = self.session, self.home, self.exported
        doc = os.path.join(home, "three pages.pdf")
        minimal_pdf(doc, [(200, 300), (2000, 3000), (600, 300)])
        self.assertIsNone(s.invoke("print_pdf_file_native", {"filePath": doc, "title": "Three pages"}))
        info = subprocess.run(["pdfinfo", exported], capture_output=True, text=True, timeout=30).stdout
        self.assertIn("Pages:           3", info)

        missing = os.path.join(home, "missing.pdf")
        with self.assertRaises(InvokeError) as refused:
            s.invoke("print_pdf_file_native", {"filePath": missing})
        self.assertEqual(str(refused.exception), f"Print file does not exist: {missing}")
        text = os.path.join(home, "words.pdf")
        with open(text, "w") as f:
            f.write("just words")
        with self.assertRaises(InvokeError) as refused:
            s.invoke("print_pdf_file_native", {"filePath": text})
        self.assertEqual(str(refused.exception), f"Failed to load PDF for printing: {text}")

        # The capture goes onto this window's view; no drop has happened, so nothing matches.
        self.assertIsNone(s.invoke("install_drag_capture"))
        self.assertEqual(s.invoke("resolve_dropped_file_paths",
                                  {"files": [{"name": "three pages.pdf", "size": 1, "lastModified": 0}]}),
                         [None])


if __name__ == "__main__":
    unittest.main()
