#!/usr/bin/env python3
"""Stand-in update host on 127.0.0.1: serves a folder (latest.json and the release archives) on an
ephemeral port and prints "port <n>" once it listens. The helpers below build and sign a release
the way the release tooling does (minisign format, Ed25519 over the BLAKE2b-512 of the archive)."""
import base64
import hashlib
import http.server
import io
import json
import os
import sys
import tarfile

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives import serialization


class SigningKey:
    def __init__(self):
        self.key = Ed25519PrivateKey.generate()
        self.key_id = os.urandom(8)
        self.public = self.key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)

    def public_key_setting(self):
        line = base64.b64encode(b"Ed" + self.key_id + self.public).decode()
        return base64.b64encode(f"untrusted comment: stand-in key\n{line}\n".encode()).decode()

    def sign(self, data, version, file="update.tar.gz"):
        """A release's signature: the trusted comment names its version and archive file, as the release
        tooling writes it."""
        return self.sign_with_comment(data, f"timestamp:0\tfile:{file}\tversion:{version}")

    def sign_with_comment(self, data, trusted):
        sig = self.key.sign(hashlib.blake2b(data, digest_size=64).digest())
        global_sig = self.key.sign(sig + trusted.encode())
        text = ("untrusted comment: signature from stand-in key\n"
                f"{base64.b64encode(b'ED' + self.key_id + sig).decode()}\n"
                f"trusted comment: {trusted}\n{base64.b64encode(global_sig).decode()}\n")
        return base64.b64encode(text.encode()).decode()


def tar_gz(files):
    """files: {name: (bytes, mode)} -> gzip-compressed tar."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        for name, (data, mode) in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = mode
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def write_release(folder, base_url, target, version, archive, signature):
    os.makedirs(os.path.join(folder, "files"), exist_ok=True)
    with open(os.path.join(folder, "files", "update.tar.gz"), "wb") as f:
        f.write(archive)
    manifest = {"version": version, "notes": "Stand-in release", "pub_date": "2026-12-01T00:00:00Z",
                "platforms": {target: {"url": f"{base_url}/files/update.tar.gz", "signature": signature}}}
    os.makedirs(os.path.join(folder, "downloads", "ludrin-paper"), exist_ok=True)
    with open(os.path.join(folder, "downloads", "ludrin-paper", "latest.json"), "w") as f:
        json.dump(manifest, f)


class _Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    """A server for `folder` on 127.0.0.1, ephemeral port; the caller runs serve_forever."""
    handler = lambda *a, **k: _Quiet(*a, directory=folder, **k)  # noqa: E731
    return http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)


if __name__ == "__main__":
    srv = serve(sys.argv[1] if len(sys.argv) > 1 else ".")
    print(f"port {srv.server_address[1]}", flush=True)
    srv.serve_forever()
