"""Desktop: a PDF whose one page holds a 40000x40000 image (200 KB that inflate to 200 MB) is opened and the page
editor shown. The page keeps answering WebDriver while the tile is drawn: the tile comes within the pixel budget and
shows the image as a grey area instead of decoding it. The longest round trip is printed."""
import os
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from page_lost_test import _probe  # noqa: E402
from signin_backend_test import APP, FILL, StandIn, wait_until  # noqa: E402
from webdriver import AttachedSession  # noqa: E402

SIDE = 40000
PAGE = 14400  # the largest page side a PDF allows, in points
MAX_PIXELS = 2_000_000  # the preview bitmap budget of the web interface


def zero_flate(length):
    """zlib data inflating to `length` zero bytes, one flushed block repeated: cheap to make, costly to decode."""
    chunk = 1 << 20
    whole = length // chunk
    block_maker = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = block_maker.compress(bytes(chunk)) + block_maker.flush(zlib.Z_SYNC_FLUSH)
    tail_maker = zlib.compressobj(9, zlib.DEFLATED, -15)
    tail = tail_maker.compress(bytes(length - whole * chunk)) + tail_maker.flush()
    adler = ((length % 65521) << 16) | 1
    return b"\x78\x9c" + block * whole + tail + adler.to_bytes(4, "big")


def bomb_pdf():
    """One page of 14400 points filled by a black 1-bit image of 40000x40000 pixels."""
    data = zero_flate((SIDE // 8) * SIDE)
    content = f"q {PAGE} 0 0 {PAGE} 0 0 cm /Im0 Do Q".encode()
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {PAGE} {PAGE}] /Resources << /XObject << /Im0 5 0 R >> >> "
        f"/Contents 4 0 R >>".encode(),
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        f"<< /Type /XObject /Subtype /Image /Width {SIDE} /Height {SIDE} /ColorSpace /DeviceGray /BitsPerComponent 1 "
        f"/Filter /FlateDecode /Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.7\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


TILE = ("const img = document.querySelector('[data-testid=\"page-tile\"] img');"
        "if (!img || !img.complete || img.naturalWidth === 0) return null;"
        "const c = document.createElement('canvas'); c.width = img.naturalWidth; c.height = img.naturalHeight;"
        "const ctx = c.getContext('2d'); ctx.drawImage(img, 0, 0);"
        "const p = ctx.getImageData(c.width >> 1, c.height >> 1, 1, 1).data;"
        "return [img.naturalWidth, img.naturalHeight, p[0], p[1], p[2]];")


class ImageBomb(unittest.TestCase):
    def setUp(self):
        self.stand_in = StandIn()
        self.addCleanup(self.stand_in.stop)

    def test_page_editor_keeps_answering_and_draws_the_huge_image_within_the_budget(self):
        with tempfile.TemporaryDirectory() as home:
            pdf = os.path.join(home, "bomb.pdf")
            with open(pdf, "wb") as f:
                f.write(bomb_pdf())
            with AttachedSession(APP, args=[pdf], home=home, env={"DBUS_SESSION_BUS_ADDRESS": "disabled:"}) as s:
                s.wait_for_page("velun://localhost/")
                self.assertTrue(wait_until(lambda: s.run(FILL, "input[type=email]", "ada@example.org"), 30),
                                "no sign-in form")
                self.assertTrue(s.run(FILL, "input[type=password]", "correct-horse-1"))
                s.run("document.querySelector('form button[type=submit]').click(); return true;")
                tab = "[role=\"tab\"][data-view=\"pageEditor\"]"
                self.assertTrue(wait_until(lambda: _probe(s, "return !!document.querySelector(arguments[0]);", tab), 90),
                                "no page editor tab")
                s.run("document.querySelector(arguments[0]).click(); return true;", tab)
                # Round trips while the tile is drawn: every one is answered; the longest is printed.
                trips = []
                tile = None
                deadline = time.time() + 120
                while tile is None and time.time() < deadline:
                    start = time.monotonic()
                    tile = _probe(s, TILE)
                    trips.append(time.monotonic() - start)
                print(f"\npage editor with a {SIDE}x{SIDE} image: {len(trips)} WebDriver round trips until the tile "
                      f"showed, longest {max(trips) * 1000:.0f} ms", file=sys.stderr)
                self.assertIsNotNone(tile, "the tile was never drawn")
                width, height, r, g, b = tile
                self.assertLessEqual(width * height, MAX_PIXELS, "the bitmap is within the budget")
                self.assertEqual(width, height, "the page keeps its shape")
                for channel in (r, g, b):
                    self.assertLess(abs(channel - 0xC8), 12, f"the image shows as a grey area, not decoded: {tile}")


if __name__ == "__main__":
    unittest.main()
