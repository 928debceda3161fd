"""Servers on 127.0.0.1 for the session's tests, until standard input closes:

- http: python3-oauthlib's provider of tests/peers/token_flow_provider.py (request token,
  simulated approval at /authorize, access token, any other path a protected resource), and
  answers a test chooses: /refuse (401 with the text of a stale timestamp), /redirect (302 to
  /target), /sized?size=N (a body of N bytes), /hits?path=P (how often P was asked for);
- https: the same handler over TLS, with a self-signed certificate for 127.0.0.1 made by
  openssl at start in a temporary folder;
- silent: accepts connections and never answers.

Prints one line, "http=PORT https=PORT silent=PORT cert=PATH", once all are listening; prints
"skip REASON" and exits 0 when python3-oauthlib or openssl is missing.
Usage: session_servers.py
"""
import importlib.util
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
from collections import Counter
from http.server import ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

HERE = os.path.dirname(os.path.abspath(__file__))
try:
    found = importlib.util.spec_from_file_location(
        "token_flow_provider", os.path.join(HERE, "..", "peers", "token_flow_provider.py"))
    provider = importlib.util.module_from_spec(found)
    found.loader.exec_module(provider)
except ImportError as missing:
    print("skip python3-oauthlib is missing:", missing, flush=True)
    sys.exit(0)

STALE = "Timestamp given is invalid, differ from allowed by over 600 seconds."
HITS = Counter()


class Handler(provider.Handler):
    def handle_any(self):
        url = urlparse(self.path)
        HITS[url.path] += 1
        query = parse_qs(url.query)
        if url.path == "/refuse":
            self.answer(401, STALE)
        elif url.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/target" % self.server.server_port)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif url.path == "/sized":
            self.answer(200, "x" * int(query["size"][0]))
        elif url.path == "/hits":
            self.answer(200, str(HITS[query["path"][0]]))
        else:
            super().handle_any()

    do_GET = do_POST = do_PUT = handle_any


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_port


def silent_server():
    """Accepts and holds every connection, reading nothing and answering nothing."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    held = []

    def accept():
        while True:
            held.append(listener.accept()[0])

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def main():
    if shutil.which("openssl") is None:
        print("skip openssl is missing", flush=True)
        return 0
    folder = tempfile.mkdtemp(prefix="tqoauth-session-")
    try:
        cert = os.path.join(folder, "cert.pem")
        key = os.path.join(folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert],
                       check=True, capture_output=True, timeout=60)
        plain = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        secure = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        print("http=%d https=%d silent=%d cert=%s" %
              (serve(plain), serve(secure), silent_server(), cert), flush=True)
        sys.stdin.read()
        plain.shutdown()
        secure.shutdown()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
