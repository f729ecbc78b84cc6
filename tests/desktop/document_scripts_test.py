"""Desktop: the scripts a document attaches to its form buttons run in the window's own web engine. An ordinary
script takes effect (it resets the form), an endless loop is ended, and a flood of alerts, address and print calls
asks once for each kind while the rest are dropped; after each run the window still answers a click. A print is seen
where the viewer hands the document to its print frame, the step before the engine's print."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from signin_backend_test import APP, FILL, StandIn, wait_until  # noqa: E402
from pdf_objects import pdf_bytes  # noqa: E402
from webdriver import DesktopSession  # noqa: E402

SCRIPTS = {
    "reset": "this.resetForm();",
    "loop": "while (true) {}",
    "flood": 'for (var i = 0; i < 100000; i++) { app.alert("flood " + i); this.getURL("https://example.org/" + i);'
             " app.print(); }",
}


def pdf_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def script_form_pdf():
    """One 400 x 400 page with a text field "name" (empty) and one push button per script above."""
    objects = ["<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [%s] /DA (/Helv 12 Tf 0 g) "
               "/DR << /Font << /Helv 4 0 R >> >> >> >>",
               "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [%s] >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               "<< /FT /Tx /T (name) /Type /Annot /Subtype /Widget /Rect [20 340 220 364] /P 3 0 R /F 4 "
               "/DA (/Helv 12 Tf 0 g) >>"]
    y = 290
    for label, js in SCRIPTS.items():
        objects.append(f"<< /FT /Btn /Ff 65536 /T ({label}) /Type /Annot /Subtype /Widget /Rect [20 {y} 140 {y + 24}] "
                       f"/P 3 0 R /F 4 /MK << /CA ({label}) /BG [0.8 0.8 0.8] >> "
                       f"/A << /S /JavaScript /JS {pdf_string(js)} >> >>")
        y -= 40
    fields = " ".join(f"{n} 0 R" for n in range(5, len(objects) + 1))
    objects[0] %= fields
    objects[2] %= fields
    return pdf_bytes(objects, "1.7")


# The page's console lines from here on, kept in the page for the test to read (they still reach the console).
RECORD_CONSOLE = """window.__lines = [];
for (const level of ['debug', 'info', 'warn', 'error', 'log']) {
  const original = console[level].bind(console);
  console[level] = (...args) => { window.__lines.push(args.map(String).join(' ')); original(...args); };
}
// Each document the viewer hands to its print frame (one per print request).
window.__printed = [];
const frames = document.querySelectorAll('iframe[title="Print Document"]');
for (const frame of frames) {
  new MutationObserver(() => { if (frame.src.startsWith('blob:')) window.__printed.push(frame.src); })
    .observe(frame, { attributes: true, attributeFilter: ['src'] });
}
return frames.length > 0;"""

FIELD = "[data-testid=form-fill-layer] [data-field-name='%s']"
CLICK = "const e = document.querySelector(arguments[0]); if (e) e.click(); return !!e;"
VALUE = "const e = document.querySelector(arguments[0]); return e ? e.value : null;"
SANDBOXES = "return document.querySelectorAll('[data-testid=form-script-sandbox]').length;"


class DocumentScripts(unittest.TestCase):
    def setUp(self):
        self.stand_in = StandIn()
        self.addCleanup(self.stand_in.stop)

    def test_ordinary_script_endless_loop_and_a_flood_of_calls(self):
        with tempfile.TemporaryDirectory() as home:
            pdf = os.path.join(home, "scripts.pdf")
            with open(pdf, "wb") as f:
                f.write(script_form_pdf())
            env = {"DBUS_SESSION_BUS_ADDRESS": "disabled:"}
            with DesktopSession(APP, args=[pdf], home=home, env=env) as s:
                def expect(probe, timeout, message):
                    value = wait_until(probe, timeout)
                    if not value:
                        with open(s.log_path, errors="replace") as log:
                            sys.stderr.write(log.read()[-4000:])
                    self.assertTrue(value, message)
                    return value

                def lines():
                    return s.run("return window.__lines")

                def fill(text):
                    self.assertTrue(s.run(FILL, FIELD % "name", text))
                    return s.run(VALUE, FIELD % "name")

                s.wait_for_page("velun://localhost/")
                expect(lambda: s.run(FILL, "input[type=email]", "ada@example.org"), 30, "no sign-in form")
                self.assertTrue(s.run(FILL, "input[type=password]", "correct-horse-1"))
                s.run("document.querySelector('form button[type=submit]').click(); return true;")
                expect(lambda: s.run("return !!document.querySelector(arguments[0])", FIELD % "flood"), 120,
                       "the form's buttons were not shown")
                self.assertTrue(s.run(RECORD_CONSOLE), "the viewer has no print frame")

                # (a) An ordinary script takes effect: the typed value is reset.
                self.assertEqual(fill("typed"), "typed")
                self.assertTrue(s.run(CLICK, FIELD % "reset"))
                expect(lambda: s.run(VALUE, FIELD % "name") == "", 10, "the reset script did not take effect")
                self.assertFalse([line for line in lines() if "Script stopped" in line or "Script failed" in line])

                # (b) An endless loop is ended after its time limit; the window answers afterwards.
                self.assertTrue(s.run(CLICK, FIELD % "loop"))
                expect(lambda: any("[PDF JS] Script stopped: it ran too long" in line for line in lines()), 15,
                       "the endless loop was not stopped")
                expect(lambda: s.run(SANDBOXES) == 0, 10, "the sandbox frame stayed")
                self.assertEqual(fill("after the loop"), "after the loop")

                # (c) A flood: one alert, one address question, one print; the rest dropped and logged.
                self.assertTrue(s.run(CLICK, FIELD % "flood"))
                question = expect(s.alert_text, 15, "no question for the script's address")
                self.assertIn("https://example.org/0", question)
                s.dismiss_alert()
                expect(lambda: s.run(SANDBOXES) == 0, 15, "the flood's run did not end")
                self.assertIsNone(s.alert_text(), "a second address question came")
                expect(lambda: s.run("return window.__printed"), 30, "the first print call did not reach the viewer's printing")
                logged = lines()
                self.assertEqual([line for line in logged if "[PDF JS] alert:" in line], ["[PDF JS] alert: flood 0"])
                self.assertTrue(any("[PDF JS] Call dropped" in line for line in logged))

                # The window still answers: the ordinary script works again, and nothing printed a second time.
                self.assertEqual(fill("after the flood"), "after the flood")
                self.assertTrue(s.run(CLICK, FIELD % "reset"))
                expect(lambda: s.run(VALUE, FIELD % "name") == "", 10, "a click after the flood had no effect")
                self.assertEqual(len(s.run("return window.__printed")), 1, "a dropped print call printed")


if __name__ == "__main__":
    unittest.main()
