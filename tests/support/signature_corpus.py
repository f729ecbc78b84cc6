#!/usr/bin/env python3
"""Signature validation over the real-world corpus (a corpus run, not part of the test command).

Starts the processing server archive on loopback, validates every corpus PDF that holds a signature byte range and
compares, per signature, the server's verdict on the signed bytes ("valid") and on their coverage
("coversEntireDocument") with pdfsig's "Signature Validation" and "Total document signed" lines. Also checks that
no file gets a bare 500 or hangs. Prints one line per signature and "N passed, N failed" at the end.

Usage: tests/support/signature_corpus.py <server jar> [corpus folder]
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid


def start_server(jar, work):
    env = dict(os.environ, VANTOREL_PDF_WORK_DIR=work, VANTOREL_PDF_CONFIG_DIR=os.path.join(work, 'configs'),
               VANTOREL_PDF_LOG_DIR=os.path.join(work, 'logs'), VANTOREL_PDF_SHUTDOWN_FILE=os.path.join(work, '.stop'),
               VELUN_PARENT_PID=str(os.getpid()), HOME=work)
    proc = subprocess.Popen(['java', '-Dserver.port=0', '-DBROWSER_OPEN=false', '-jar', jar], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    deadline = time.time() + 60
    for line in proc.stdout:
        m = re.search(r'running on port: (\d+)', line)
        if m:
            return proc, int(m.group(1))
        if time.time() > deadline:
            break
    proc.kill()
    raise SystemExit('the processing server did not start')


def validate(port, name, data):
    boundary = uuid.uuid4().hex
    body = (f'--{boundary}\r\nContent-Disposition: form-data; name="fileInput"; filename="{name}"\r\n'
            'Content-Type: application/pdf\r\n\r\n').encode() + data + f'\r\n--{boundary}--\r\n'.encode()
    req = urllib.request.Request(f'http://127.0.0.1:{port}/api/v1/security/validate-signature', data=body, method='POST',
                                 headers={'Content-Type': f'multipart/form-data; boundary={boundary}'})
    try:
        with urllib.request.urlopen(req, timeout=120) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, None


def pdfsig(path):
    r = subprocess.run(['pdfsig', '-nocert', path], capture_output=True, text=True, timeout=60)
    sigs = re.split(r'\nSignature #\d+:', r.stdout)[1:]
    return [('Signature Validation: Signature is Valid.' in s, '- Total document signed' in s) for s in sigs]


def main():
    jar = os.path.abspath(sys.argv[1])
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), '../../../shared/corpus/real-world')
    work = tempfile.mkdtemp(prefix='signature-corpus-')
    proc, port = start_server(jar, work)
    passed = failed = 0
    try:
        for name in sorted(os.listdir(corpus)):
            path = os.path.join(corpus, name)
            with open(path, 'rb') as f:
                data = f.read()
            if b'/ByteRange' not in data:
                continue
            status, answer = validate(port, name, data)
            if status >= 500:
                print(f'FAIL {name}: HTTP {status}')
                failed += 1
                continue
            if status != 200:
                print(f'ok   {name}: refused with HTTP {status}')
                passed += 1
                continue
            oracle = pdfsig(path)
            for i, sig in enumerate(answer):
                mine = (sig.get('valid') is True, sig.get('coversEntireDocument') is True)
                theirs = oracle[i] if i < len(oracle) else None
                same = theirs is None or mine == theirs
                print(f"{'ok  ' if same else 'FAIL'} {name} #{i + 1}: server valid={mine[0]} whole={mine[1]}"
                      f" pdfsig {theirs}; notes {sig.get('validationNotes')}")
                passed += same
                failed += not same
    finally:
        with open(os.path.join(work, '.stop'), 'w') as f:
            f.write('stop')
        try:
            proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
        shutil.rmtree(work, ignore_errors=True)
    print(f'{passed} passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
