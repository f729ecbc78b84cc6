"""The loopback relay through the real window: the page sends a binary frame as the command's raw
body and gets the answer frame back as an ArrayBuffer, small and large (the loopback byte path)."""
import hashlib
import http.server
import os
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import DesktopSession  # noqa: E402

APP = os.environ.get("LUDRIN_APP", "build/test/ludrin-paper")

PAYLOAD = b"%PDF-1.7\n" + bytes(range(256)) * 1200  # over 64 KiB each way


class Target(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        answer = PAYLOAD + body
        self.send_response(201)
        self.send_header("Content-Type", "application/pdf")
        self.send_header("X-Seen", self.headers.get("X-Probe", ""))
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


RELAY = """const [url, body, done] = arguments;
const head = new TextEncoder().encode(JSON.stringify({ method: 'POST', url, headers: [['X-Probe', 'yes']] }));
const sent = new TextEncoder().encode(body);
const frame = new Uint8Array(4 + head.length + sent.length);
new DataView(frame.buffer).setUint32(0, head.length);
frame.set(head, 4);
frame.set(sent, 4 + head.length);
window.__VELUN__.core.invoke('proxy_local_pdf_request', frame).then(async (buf) => {
  const m = new DataView(buf).getUint32(0);
  const meta = JSON.parse(new TextDecoder().decode(new Uint8Array(buf, 4, m)));
  const rest = new Uint8Array(buf, 4 + m);
  const h = await crypto.subtle.digest('SHA-256', rest);
  done({ meta, length: rest.length, sha: [...new Uint8Array(h)].map((b) => b.toString(16).padStart(2, '0')).join('') });
}, (e) => done({ err: String(e) }));"""


class DesktopRelay(unittest.TestCase):
    def test_frames_travel_as_raw_bytes(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Target)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/tool"
        try:
            with tempfile.TemporaryDirectory() as home, DesktopSession(APP, home=home) as s:
                s.wait_for_page("velun://localhost/")
                for body in ("", "x" * 70000):
                    got = s.run_async(RELAY, url, body)
                    self.assertNotIn("err", got, got)
                    expected = PAYLOAD + body.encode()
                    self.assertEqual(got["meta"]["status"], 201)
                    self.assertEqual(got["meta"]["statusText"], "Created")
                    self.assertIn(["x-seen", "yes"], got["meta"]["headers"])
                    self.assertEqual(got["length"], len(expected))
                    self.assertEqual(got["sha"], hashlib.sha256(expected).hexdigest())
                refused = s.run_async(RELAY, "http://192.0.2.1/tool", "")
                self.assertEqual(refused, {"err": "proxy_local_pdf_request: refusing non-loopback url: "
                                                  "http://192.0.2.1/tool"})
        finally:
            server.shutdown()


if __name__ == "__main__":
    unittest.main()
