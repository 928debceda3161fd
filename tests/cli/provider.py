"""A small OAuth 1.0 provider on 127.0.0.1 for the tests, built on python3-oauthlib.

Every request is checked by oauthlib's SignatureOnlyEndpoint. The answer is 200 with a JSON
body describing what arrived, or 401 when the signature does not verify. GET /redirect
answers 302. Prints "PORT <n>" once it listens; stops when its standard input closes.
"""
import base64
import hashlib
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from oauthlib.oauth1 import RequestValidator, SignatureOnlyEndpoint

CLIENTS = {"test-client-key": "test-client-secret"}
TOKENS = {"test-token": "test-token-secret"}


class Validator(RequestValidator):
    enforce_ssl = False  # loopback only
    allowed_signature_methods = ("HMAC-SHA1", "PLAINTEXT")
    dummy_client = "dummy-client"
    dummy_access_token = "dummy-token"

    def __init__(self):
        super().__init__()
        self.seen = set()
        self.lock = threading.Lock()

    def check_client_key(self, client_key):
        return True

    def check_access_token(self, request_token):
        return True

    def validate_client_key(self, client_key, request):
        return client_key in CLIENTS

    def get_client_secret(self, client_key, request):
        return CLIENTS.get(client_key, "dummy-secret")

    def validate_access_token(self, client_key, token, request):
        return token in TOKENS

    def get_access_token_secret(self, client_key, token, request):
        return TOKENS.get(token, "dummy-secret")

    def validate_timestamp_and_nonce(self, client_key, timestamp, nonce, request,
                                     request_token=None, access_token=None):
        with self.lock:
            key = (client_key, timestamp, nonce)
            if key in self.seen:
                return False
            self.seen.add(key)
            return True


ENDPOINT = SignatureOnlyEndpoint(Validator())


class Handler(BaseHTTPRequestHandler):
    scheme = "http"  # "https" when the server is wrapped in TLS

    def handle_any(self):
        length = int(self.headers.get("Content-Length", 0))
        raw = self.rfile.read(length) if length else None
        body = raw.decode("utf-8", "replace") if length else None
        if self.path == "/redirect":
            self.answer(302, {"redirect": True}, {"Location": "/elsewhere"})
            return
        if self.path == "/retitle":
            # A Location that would retitle a terminal that printed it raw.
            self.answer(302, {"redirect": True}, {"Location": "/x\x1b]0;OWNED\x07"})
            return
        uri = "%s://127.0.0.1:%d%s" % (self.scheme, self.server.server_port, self.path)
        valid, _ = ENDPOINT.validate_request(uri, self.command, body, dict(self.headers))
        seen = {
            "valid": valid,
            "method": self.command,
            "path": self.path,
            "body": body if body is None or len(body) < (1 << 20) else "(large)",
            "body_length": length,
            # What oauth_body_hash (HMAC-SHA1) must be for the bytes that arrived.
            "body_sha1": base64.b64encode(hashlib.sha1(raw or b"").digest()).decode(),
            "authorization": self.headers.get("Authorization", ""),
            "headers": [[name, value] for name, value in self.headers.items()],
        }
        self.answer(200 if valid else 401, seen)

    def answer(self, status, document, extra_headers=None):
        payload = json.dumps(document).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        for name, value in (extra_headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_any

    def log_message(self, *args):
        pass


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_port, flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
