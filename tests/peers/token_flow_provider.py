"""The whole three-legged flow of RFC 5849 section 2 against python3-oauthlib's provider
endpoints on 127.0.0.1, driven through tqoauth: sign_table signs every request and reads every
token response with parseTokenResponse; this script only carries them over HTTP.

RequestTokenEndpoint -> simulated approval (GET /authorize returns a verifier) ->
AccessTokenEndpoint -> ResourceEndpoint, once with the parameters in the Authorization header,
once in the query and once in a form body. oauthlib's stock checks of nonce, verifier and
timestamp stay on. A wrong verifier and a temporary token used twice are refused. With the
token credentials, a JSON request is signed with every signature method and oauth_body_hash;
the same request with its body changed after signing is refused.
Usage: token_flow_provider.py [EMULATOR ...] PATH-TO-sign_table
"""
import base64
import hashlib
import http.client
import os
import secrets
import string
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlparse

from oauthlib.oauth1 import (AccessTokenEndpoint, RequestTokenEndpoint, RequestValidator,
                             ResourceEndpoint)
from oauthlib.oauth1.rfc5849 import utils

KEYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vectors", "keys")
RSA_PRIVATE_KEY_FILE = os.path.join(KEYS, "rsa2048-pkcs8.pem")
RSA_PUBLIC_KEY = open(os.path.join(KEYS, "rsa2048-public.pem")).read()
METHODS = ["HMAC-SHA1", "HMAC-SHA256", "HMAC-SHA512", "RSA-SHA1", "RSA-SHA256", "RSA-SHA512",
           "PLAINTEXT"]
CLIENT_KEY = "tqoauthflowclientkey"
CLIENT_SECRET = "flow-client-secret"
# oauthlib decodes oauth_ parameters sent in a query or body twice, so a callback that holds
# "%" itself would verify only in the header; this one has reserved characters but no "%".
CALLBACK = "http://client.example/ready?state=a/b&x=1"
FORM = "application/x-www-form-urlencoded"
ALPHANUMERIC = string.ascii_letters + string.digits


def random_text(length=24):
    return "".join(secrets.choice(ALPHANUMERIC) for _ in range(length))


class Validator(RequestValidator):
    """An in-memory provider: one client, the tokens it issues, the nonces it has seen."""
    enforce_ssl = False  # loopback only

    def __init__(self):
        super().__init__()
        self.lock = threading.Lock()
        self.request_tokens = {}  # token -> {"secret", "callback", "verifier"}
        self.access_tokens = {}  # token -> secret
        self.nonces = set()

    realms = ["photos"]
    dummy_client = "dummyclientkeyforoauthlib"
    dummy_request_token = "dummyrequesttokenforoauthlib"
    dummy_access_token = "dummyaccesstokenforoauthlib"

    def get_default_realms(self, client_key, request):
        return ["photos"]

    def get_realms(self, token, request):
        return ["photos"]

    def validate_requested_realms(self, client_key, realms, request):
        return True

    def validate_realms(self, client_key, token, request, uri=None, realms=None):
        return True

    def validate_redirect_uri(self, client_key, redirect_uri, request):
        return (redirect_uri in (CALLBACK, "oob") or
                redirect_uri.startswith("http://127.0.0.1:"))

    def validate_client_key(self, client_key, request):
        return client_key == CLIENT_KEY

    def get_client_secret(self, client_key, request):
        return CLIENT_SECRET if client_key == CLIENT_KEY else "dummy-secret"

    def validate_timestamp_and_nonce(self, client_key, timestamp, nonce, request,
                                     request_token=None, access_token=None):
        with self.lock:
            key = (client_key, timestamp, nonce, request_token, access_token)
            if key in self.nonces:
                return False
            self.nonces.add(key)
            return True

    def save_request_token(self, token, request):
        with self.lock:
            self.request_tokens[token["oauth_token"]] = {
                "secret": token["oauth_token_secret"], "callback": request.redirect_uri,
                "verifier": None}

    def validate_request_token(self, client_key, token, request):
        return token in self.request_tokens

    def get_request_token_secret(self, client_key, token, request):
        entry = self.request_tokens.get(token)
        return entry["secret"] if entry else "dummy-secret"

    def validate_verifier(self, client_key, token, verifier, request):
        entry = self.request_tokens.get(token)
        return entry is not None and entry["verifier"] == verifier

    def invalidate_request_token(self, client_key, request_token, request):
        with self.lock:
            self.request_tokens.pop(request_token, None)

    def save_access_token(self, token, request):
        with self.lock:
            self.access_tokens[token["oauth_token"]] = token["oauth_token_secret"]

    def get_rsa_key(self, client_key, request):
        return RSA_PUBLIC_KEY

    def validate_access_token(self, client_key, token, request):
        return token in self.access_tokens

    def get_access_token_secret(self, client_key, token, request):
        return self.access_tokens.get(token, "dummy-secret")

    def approve(self, token):
        """The user's approval: a verifier for the temporary token, as the provider's page
        would hand it to the client."""
        with self.lock:
            entry = self.request_tokens.get(token)
            if entry is None:
                return None
            entry["verifier"] = random_text()
            return entry["verifier"]


VALIDATOR = Validator()
REQUEST_TOKEN = RequestTokenEndpoint(VALIDATOR)
ACCESS_TOKEN = AccessTokenEndpoint(VALIDATOR)
RESOURCE = ResourceEndpoint(VALIDATOR)


class Handler(BaseHTTPRequestHandler):
    def answer(self, status, body=""):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", FORM)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode() if length else None
        uri = "http://127.0.0.1:%d%s" % (self.server.server_port, self.path)
        headers = dict(self.headers.items())
        path = urlparse(self.path).path
        if path == "/authorize":
            # The user approves at once. A loopback callback gets the browser redirected to it,
            # as real providers do; "&tamper=1" sends another token along, as a forged redirect
            # would. Any other callback gets the verifier to show, like a PIN.
            query = parse_qs(urlparse(self.path).query)
            token = query.get("oauth_token", [""])[0]
            verifier = VALIDATOR.approve(token)
            callback = VALIDATOR.request_tokens.get(token, {}).get("callback") or ""
            if verifier and callback.startswith("http://127.0.0.1:"):
                sent = "forged" + token if query.get("tamper") else token
                self.send_response(302)
                self.send_header("Location", "%s?oauth_token=%s&oauth_verifier=%s" %
                                 (callback, sent, verifier))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.answer(200 if verifier else 404, "oauth_verifier=%s" % verifier)
            return
        if path == "/request_token":
            _, body_out, status = REQUEST_TOKEN.create_request_token_response(
                uri, self.command, body, headers)
            self.answer(status, body_out or "")
        elif path == "/access_token":
            _, body_out, status = ACCESS_TOKEN.create_access_token_response(
                uri, self.command, body, headers)
            self.answer(status, body_out or "")
        else:
            valid, _ = RESOURCE.validate_protected_resource_request(
                uri, self.command, body, headers)
            valid = valid and body_hash_holds(headers, body)
            self.answer(200 if valid else 401, "ok" if valid else "")

    do_GET = do_POST = do_PUT = handle_any

    def log_message(self, *args):
        pass


def body_hash_holds(headers, body):
    """oauthlib signs oauth_body_hash but never compares it with the body; a provider must.
    SHA-1 is accepted for every method, and the method's own digest too."""
    authorization = headers.get("Authorization", "")
    pairs = dict(utils.parse_authorization_header(authorization)) if authorization else {}
    sent = unquote(pairs.get("oauth_body_hash", ""))
    if not sent:
        return True
    data = (body or "").encode()
    return sent in {base64.b64encode(digest(data).digest()).decode()
                    for digest in (hashlib.sha1, hashlib.sha256, hashlib.sha512)}


class Flow:
    def __init__(self, signer_command, port):
        self.signer_command = signer_command
        self.base = "http://127.0.0.1:%d" % port
        self.port = port

    def library(self, lines):
        done = subprocess.run(self.signer_command, input="\n".join(lines) + "\n",
                              capture_output=True, text=True, check=True, timeout=60)
        return [line.split("\t") for line in done.stdout.splitlines()]

    def parse(self, body):
        return self.library(["parse\t" + body])[0]

    def send(self, method, path, placement, token=None, token_secret=None, options=(),
             content_type=None, payload=None, sent_payload=None):
        """Signs with tqoauth and sends (`sent_payload` instead of the signed body, to tamper);
        returns (status, body)."""
        form = method != "GET" and content_type is None
        if not form and content_type is None:
            content_type = "-"
        fields = [method, self.base + path, FORM if form else content_type,
                  "" if form else (payload if payload is not None else "-"),
                  CLIENT_KEY, CLIENT_SECRET, token or "-", token_secret or "-",
                  random_text(), str(int(time.time())), "rfc5849",
                  "placement=" + placement] + list(options)
        signed = self.library(["\t".join(fields)])[0]
        if signed[0] == "error":
            raise AssertionError("tqoauth refused to sign: " + signed[1])
        _, _, url, body, authorization = signed
        headers = {}
        if authorization != "-":
            headers["Authorization"] = authorization
        if form:
            headers["Content-Type"] = FORM
        elif content_type != "-":
            headers["Content-Type"] = content_type
        if sent_payload is not None:
            body = sent_payload
        target = url[len(self.base):]
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        connection.request(method, target, body=None if body == "-" else body, headers=headers)
        response = connection.getresponse()
        answer = response.read().decode()
        connection.close()
        return response.status, answer


def run_flow(flow, placement):
    """The three legs in `placement`; returns the failures."""
    failures = []
    status, body = flow.send("POST", "/request_token", placement, options=["callback=" + CALLBACK])
    if status != 200:
        return [f"{placement}: temporary credentials answered {status}: {body}"]
    temporary = flow.parse(body)
    if temporary[0] == "error" or temporary[2] != "confirmed":
        return [f"{placement}: temporary credentials read as {temporary}"]
    token, token_secret = temporary[0], temporary[1]

    status, approval = plain_get(flow, "/authorize?oauth_token=" + token)
    if status != 200:
        return [f"{placement}: the approval answered {status}"]
    verifier = approval.split("=", 1)[1]

    status, body = flow.send("POST", "/access_token", placement, token, token_secret,
                             ["verifier=" + random_text()])
    if status == 200:
        failures.append(f"{placement}: a wrong verifier was accepted")
    status, body = flow.send("POST", "/access_token", placement, token, token_secret,
                             ["verifier=" + verifier])
    if status != 200:
        return failures + [f"{placement}: token credentials answered {status}: {body}"]
    access = flow.parse(body)
    if access[0] == "error":
        return failures + [f"{placement}: token credentials read as {access}"]

    status, _ = flow.send("POST", "/access_token", placement, token, token_secret,
                          ["verifier=" + verifier])
    if status == 200:
        failures.append(f"{placement}: a temporary token was exchanged twice")

    method = "GET" if placement != "body" else "POST"
    status, body = flow.send(method, "/photos?size=original", placement, access[0], access[1])
    if status != 200:
        failures.append(f"{placement}: the protected request answered {status}")
    status, _ = flow.send(method, "/photos?size=original", placement, access[0], "wrong-secret")
    if status == 200:
        failures.append(f"{placement}: a wrong token secret was accepted")
    if placement == "header":
        failures += every_method(flow, access)
    return failures


def every_method(flow, access):
    """A protected JSON request with every signature method and oauth_body_hash, and the same
    request with its body changed after signing."""
    failures = []
    payload = '{"amount": "10.00"}'
    for method in METHODS:
        options = ["method=" + method, "bodyhash"]
        if method.startswith("RSA-"):
            options.append("rsakey=" + RSA_PRIVATE_KEY_FILE)
        status, _ = flow.send("POST", "/payments", "header", access[0], access[1], options,
                              "application/json", payload)
        if status != 200:
            failures.append(f"{method}: the protected JSON request answered {status}")
        if method == "PLAINTEXT":
            continue  # PLAINTEXT carries no body hash
        status, _ = flow.send("POST", "/payments", "header", access[0], access[1], options,
                              "application/json", payload, '{"amount": "99.00"}')
        if status == 200:
            failures.append(f"{method}: a body changed after signing was accepted")
    return failures


def plain_get(flow, path):
    connection = http.client.HTTPConnection("127.0.0.1", flow.port, timeout=30)
    connection.request("GET", path)
    response = connection.getresponse()
    answer = response.read().decode()
    connection.close()
    return response.status, answer


def main():
    if "-v" in sys.argv:
        sys.argv.remove("-v")
        import logging
        logging.basicConfig(level=logging.DEBUG)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    flow = Flow(sys.argv[1:], server.server_port)
    failures = []
    placements = ["header", "query", "body"]
    try:
        for placement in placements:
            failures += run_flow(flow, placement)
    finally:
        server.shutdown()
    for failure in failures:
        print("FAIL", failure)
    checks = len(placements) * 6 + 2 * len(METHODS) - 1
    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
