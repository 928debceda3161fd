"""tqoauth verify explains its verdict: the reason with its facts and the base string it
rebuilt; it reads raw HTTP requests as well as sign --json; verify --listen answers HTTP
requests on 127.0.0.1 with their verification. The clients are python3-oauthlib (with urllib)
and tqoauth send; expected base strings come from oauthlib's signature functions.

Usage: test_verify_explains.py PATH-TO-tqoauth
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

try:
    from oauthlib.oauth1 import Client
    from oauthlib.oauth1.rfc5849 import signature as peer
except ImportError:
    sys.exit(77)

TQOAUTH = None
# RFC 5849 section 1.2, with the signature of its errata.
PHOTOS_TARGET = "/photos?file=vacation.jpg&size=original"
PHOTOS_AUTHORIZATION = (
    'OAuth realm="Photos", oauth_consumer_key="dpf43f3p2l4k3l03", '
    'oauth_token="nnch734d00sl2jdk", oauth_signature_method="HMAC-SHA1", '
    'oauth_timestamp="137131202", oauth_nonce="chapoH", '
    'oauth_signature="MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D"')
PHOTOS_TIME = "137131202"
SECRETS = {"TQOAUTH_CONSUMER_SECRET": "kd94hf93k423kf44",
           "TQOAUTH_TOKEN_SECRET": "pfkkdhi9sl3r4s00"}


def photos_base_string():
    parameters = [("file", "vacation.jpg"), ("size", "original"),
                  ("oauth_consumer_key", "dpf43f3p2l4k3l03"), ("oauth_token", "nnch734d00sl2jdk"),
                  ("oauth_signature_method", "HMAC-SHA1"), ("oauth_timestamp", "137131202"),
                  ("oauth_nonce", "chapoH")]
    return peer.signature_base_string("GET", "http://photos.example.net/photos",
                                      peer.normalize_parameters(parameters))


def photos(line_end="\r\n", target=PHOTOS_TARGET, host="photos.example.net",
           authorization=PHOTOS_AUTHORIZATION):
    lines = ["GET %s HTTP/1.1" % target] + (["Host: " + host] if host else []) + [
        "Authorization: " + authorization, "", ""]
    return line_end.join(lines).encode()


def run(args, stdin=None, env=None):
    environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
    environment.update(SECRETS if env is None else env)
    return subprocess.run([TQOAUTH] + args, capture_output=True, env=environment, input=stdin,
                          timeout=60)


def verify(request, args=(), env=None, now=PHOTOS_TIME):
    return run(["verify", "--request", "-", "--now", now] + list(args), request, env)


def oauthlib_base_string(method, uri, headers, body):
    """The base string oauthlib's provider side rebuilds for a request its client signed."""
    parameters = peer.collect_parameters(uri_query=urllib.parse.urlparse(uri).query, body=body,
                                         headers=headers, exclude_oauth_signature=True)
    return peer.signature_base_string(method, peer.base_string_uri(uri),
                                      peer.normalize_parameters(parameters))


class Reasons(unittest.TestCase):
    def test_accepted_shows_the_base_string_it_rebuilt(self):
        self.assertEqual(peer.sign_hmac_sha1(photos_base_string(), *SECRETS.values()),
                         "MdpQcU8iPSUjWoN/UDMsK2sui9I=")
        result = verify(photos())
        self.assertEqual((result.returncode, result.stdout), (0, b"accepted\n"), result.stderr)
        self.assertEqual(result.stderr.decode().split(), ["Signature", "base", "string:",
                                                          photos_base_string()])

    def test_refusals_name_their_facts(self):
        nonce = 'oauth_nonce="chapoH", '
        no_token_secret = {"TQOAUTH_CONSUMER_SECRET": SECRETS["TQOAUTH_CONSUMER_SECRET"]}
        cases = [
            ("missing nonce", photos(authorization=PHOTOS_AUTHORIZATION.replace(nonce, "")),
             PHOTOS_TIME,
             None, b"missing parameter\n", ["oauth_nonce is missing"], False),
            ("doubled nonce", photos(authorization=PHOTOS_AUTHORIZATION.replace(
                nonce, nonce + 'oauth_nonce="x", ')), PHOTOS_TIME, None, b"duplicate parameter\n",
             ['"oauth_nonce" appears twice'], False),
            ("stale", photos(), "137132202", None, b"stale timestamp\n",
             ["137131202", "137132202", "window of 300 s"], False),
            ("no token secret", photos(), PHOTOS_TIME, no_token_secret, b"bad signature\n",
             ["no token secret"], True),
        ]
        for name, request, now, env, verdict, facts, rebuilt in cases:
            with self.subTest(name=name):
                result = verify(request, env=env, now=now)
                self.assertEqual((result.returncode, result.stdout), (1, verdict), result.stderr)
                reason = result.stderr.decode()
                self.assertTrue(reason.startswith("Reason:"), reason)
                for fact in facts:
                    self.assertIn(fact, reason)
                self.assertEqual(photos_base_string() in reason, rebuilt, reason)

    def test_relative_url_is_an_error_that_asks_for_the_host(self):
        document = {"method": "GET", "url": PHOTOS_TARGET,
                    "headers": [["Authorization", PHOTOS_AUTHORIZATION]]}
        result = verify(json.dumps(document).encode())
        self.assertEqual((result.returncode, result.stdout), (2, b""), result.stderr)
        self.assertIn(b"give --host", result.stderr)
        placed = verify(json.dumps(document).encode(), ["--host", "photos.example.net"])
        self.assertEqual(placed.stdout, b"accepted\n", placed.stderr)

    def test_unknown_json_key_is_named(self):
        signed = run(["sign", "--json", "--consumer-key", "ck", "--token", "tk",
                      "http://example.com/p"])
        document = dict(json.loads(signed.stdout), bdy="a=1")
        result = run(["verify", "--request", "-"], json.dumps(document).encode())
        self.assertEqual(result.stdout, b"accepted\n", result.stderr)
        self.assertIn(b"ignored the key 'bdy'", result.stderr)
        self.assertNotIn(b"ignored the key 'url'", result.stderr)


class RawRequests(unittest.TestCase):
    def test_forms_of_the_request_line_and_line_ends(self):
        cases = [
            ("CRLF, origin-form with Host", photos(), []),
            ("LF", photos("\n"), []),
            ("absolute-form", photos(target="http://photos.example.net" + PHOTOS_TARGET,
                                     host=None), []),
            ("without Host, with --host", photos(host=None), ["--host", "photos.example.net"]),
            ("--host over Host", photos(host="proxy.internal:8080"),
             ["--host", "photos.example.net"]),
        ]
        for name, request, args in cases:
            with self.subTest(name=name):
                result = verify(request, args)
                self.assertEqual(result.stdout, b"accepted\n", result.stderr)
        with tempfile.NamedTemporaryFile() as file:
            file.write(photos())
            file.flush()
            from_file = run(["verify", "--request", file.name, "--now", PHOTOS_TIME])
            self.assertEqual(from_file.stdout, b"accepted\n", from_file.stderr)
        https = verify(photos(), ["--scheme", "https"])
        self.assertEqual(https.stdout, b"bad signature\n")
        self.assertIn(b"https%3A%2F%2Fphotos.example.net", https.stderr)

    def test_bodies_by_length_and_in_chunks(self):
        client = Client("ck", client_secret="cs", resource_owner_key="tk",
                        resource_owner_secret="ts")
        form = "a=1&b=%2F&c=x+y"
        uri, headers, body = client.sign("http://example.com/form", "POST", form,
                                         {"Content-Type": "application/x-www-form-urlencoded"})
        head = "POST /form HTTP/1.1\r\nHost: example.com\r\n" + "".join(
            "%s: %s\r\n" % item for item in headers.items())
        chunks = "5;name=value\r\n%s\r\n%x\r\n%s\r\n0\r\nX-Trailer: t\r\n\r\n" % (
            body[:5], len(body) - 5, body[5:])
        cases = [
            ("Content-Length", head + "Content-Length: %d\r\n\r\n%s" % (len(body), body)),
            ("Content-Length, bytes after it", head + "Content-Length: %d\r\n\r\n%s\r\n"
             % (len(body), body)),
            ("chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunks),
        ]
        env = {"TQOAUTH_CONSUMER_SECRET": "cs", "TQOAUTH_TOKEN_SECRET": "ts"}
        for name, request in cases:
            with self.subTest(name=name):
                result = run(["verify", "--request", "-"], request.encode(), env)
                self.assertEqual(result.stdout, b"accepted\n", result.stderr)

    def test_unreadable_requests_are_refused_with_the_reason(self):
        head = "POST /form HTTP/1.1\r\nHost: example.com\r\n"
        cases = [
            ("no Host", photos(host=None), b"give --host"),
            ("no request line", b"GET /photos\r\n\r\n", b"no request line"),
            ("folded header", photos().replace(b"\r\nAuthorization", b"\r\n X-Folded: 1\r\n"
                                              b"Authorization"), b"line 3 is no header line"),
            ("header without colon", head.encode() + b"Nothing here\r\n\r\n",
             b"line 3 is no header line"),
            ("Content-Length no number", head.encode() + b"Content-Length: 1, 1\r\n\r\nab",
             b'Content-Length "1, 1" is not one number'),
            ("body cut short", head.encode() + b"Content-Length: 10\r\n\r\nabc",
             b"cut short"),
            ("head cut short", b"GET / HTTP/1.1\r\nHost: example.com\r\n", b"cut short"),
            ("gzip", head.encode() + b"Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
             b"only chunked"),
            ("chunk size", head.encode() + b"Transfer-Encoding: chunked\r\n\r\nzz\r\n",
             b'chunk size "zz" is no hexadecimal number'),
            ("chunks unended", head.encode() + b"Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
             b"cut short"),
        ]
        for name, request, message in cases:
            with self.subTest(name=name):
                result = verify(request)
                self.assertEqual((result.returncode, result.stdout), (2, b""), result.stderr)
                self.assertIn(message, result.stderr)


class Listener:
    """verify --listen on a free port of 127.0.0.1, its stderr in a file."""

    def __init__(self, env, *args):
        self.log = tempfile.TemporaryFile()
        environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
        environment.update(env)
        self.process = subprocess.Popen([TQOAUTH, "verify", "--listen", "0"] + list(args),
                                        stderr=self.log, env=environment)
        deadline = time.monotonic() + 10
        while b"listening on" not in self.stderr():
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise AssertionError("the listener did not start: %r" % self.stderr())
            time.sleep(0.02)
        self.url = self.stderr().split()[2].decode().rstrip("/")

    def stderr(self):
        if self.log.closed:
            return b""
        self.log.seek(0)
        return self.log.read()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout=10)
        self.log.close()
        return status

    def fetch(self, path, method="GET", headers=(), body=None):
        """The status, headers and JSON of the answer to a request signed by oauthlib."""
        request = urllib.request.Request(self.url + path, data=body, method=method,
                                         headers=dict(headers))
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, answer.headers, json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return error.code, error.headers, json.loads(error.read())

    def exchange(self, data):
        """The status line of the answer to raw bytes."""
        with socket.create_connection(self.url[len("http://"):].split(":"), timeout=10) as s:
            s.sendall(data)
            return s.makefile("rb").readline()


class Listen(unittest.TestCase):
    ENV = {"TQOAUTH_CONSUMER_SECRET": "cs", "TQOAUTH_TOKEN_SECRET": "ts"}

    def setUp(self):
        self.listener = Listener(self.ENV)
        self.addCleanup(self.listener.stop)

    def signed(self, path, method="GET", body=None, content_type=None, secret="cs"):
        client = Client("ck", client_secret=secret, resource_owner_key="tk",
                        resource_owner_secret="ts")
        headers = {"Content-Type": content_type} if content_type else {}
        uri, headers, body = client.sign(self.listener.url + path, method, body, headers)
        return uri, headers, body, oauthlib_base_string(method, uri, headers, body)

    def test_oauthlib_requests(self):
        cases = [("GET", "/photos?size=original&a=x%20y", None, None),
                 ("POST", "/form", "a=1&b=%2F", "application/x-www-form-urlencoded")]
        for method, path, body, content_type in cases:
            with self.subTest(method=method):
                uri, headers, body, base_string = self.signed(path, method, body, content_type)
                status, _, answer = self.listener.fetch(
                    uri[len(self.listener.url):], method, headers.items(),
                    body.encode() if body else None)
                self.assertEqual((status, answer["verdict"], answer["base_string"]),
                                 (200, "accepted", base_string), answer)
                self.assertEqual((answer["consumer_key"], answer["token"]), ("ck", "tk"))
        self.assertIn(b"GET /photos?size=original&a=x%20y accepted\n", self.listener.stderr())

    def test_replay_and_wrong_secret_are_401_with_the_base_string(self):
        uri, headers, _, base_string = self.signed("/p")
        self.listener.fetch(uri[len(self.listener.url):], headers=headers.items())
        replayed = self.listener.fetch(uri[len(self.listener.url):], headers=headers.items())
        uri, headers, _, wrong_base_string = self.signed("/p", secret="wrong")
        wrong = self.listener.fetch(uri[len(self.listener.url):], headers=headers.items())
        for (status, answer_headers, answer), verdict, expected in [
                (replayed, "replayed nonce", base_string),
                (wrong, "bad signature", wrong_base_string)]:
            with self.subTest(verdict=verdict):
                self.assertEqual((status, answer["verdict"], answer["base_string"]),
                                 (401, verdict, expected), answer)
                self.assertTrue(answer_headers["WWW-Authenticate"].startswith("OAuth realm="))
                self.assertTrue(answer["reason"])

    def test_client_base_string_is_compared_and_kept_out_of_the_url(self):
        uri, headers, _, base_string = self.signed("/p?a=1")
        other = base_string.replace("http%3A", "https%3A", 1)
        path = uri[len(self.listener.url):]
        status, _, by_header = self.listener.fetch(
            path, headers=list(headers.items()) + [("X-OAuth-Base-String", other)])
        self.assertEqual((status, by_header["base_string"]), (200, base_string), by_header)
        self.assertIn("scheme", [difference["kind"] for difference in by_header["differences"]])
        # The query parameter is taken out before verifying: the client did not sign it.
        uri, headers, _, base_string = self.signed("/q?a=1")
        path = uri[len(self.listener.url):] + "&tqoauth_base_string=" + urllib.parse.quote(
            base_string, safe="")
        status, _, by_query = self.listener.fetch(path, headers=headers.items())
        self.assertEqual((status, by_query["verdict"], by_query["differences"]),
                         (200, "accepted", []), by_query)

    def test_tqoauth_send(self):
        args = ["--consumer-key", "ck", "--token", "tk", "--nonce", "n1", "--timestamp",
                str(int(time.time())), self.listener.url + "/sent?x=1"]
        sent = run(["send"] + args, env=self.ENV)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        answer = json.loads(sent.stdout)
        signed = json.loads(run(["sign", "--json"] + args, env=self.ENV).stdout)
        self.assertEqual((answer["verdict"], answer["base_string"]),
                         ("accepted", signed["base_string"]))

    def test_unreadable_requests_and_the_bounds_of_head_and_body(self):
        def head(size, extra=""):
            start = "GET / HTTP/1.1\r\nHost: h\r\n" + extra + "X-Pad: "
            return (start + "p" * (size - len(start) - 4) + "\r\n\r\n").encode()

        body_head = "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: %d\r\n\r\n"
        cases = [("no request line", b"HELLO\r\n\r\n", b"HTTP/1.1 400"),
                 ("no URL", b"OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n", b"HTTP/1.1 400"),
                 ("head of 64 KiB", head(64 << 10), b"HTTP/1.1 401"),
                 ("head past 64 KiB", head((64 << 10) + 1), b"HTTP/1.1 431"),
                 ("body of 1 MiB", (body_head % (1 << 20)).encode() + b"x" * (1 << 20),
                  b"HTTP/1.1 401"),
                 ("body past 1 MiB", (body_head % ((1 << 20) + 1)).encode(), b"HTTP/1.1 413")]
        for name, data, status in cases:
            with self.subTest(name=name):
                self.assertTrue(self.listener.exchange(data).startswith(status))

    def test_ends_with_0_on_sigterm(self):
        self.assertEqual(self.listener.stop(), 0)


if __name__ == "__main__":
    TQOAUTH = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
