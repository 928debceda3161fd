"""The example resource server, examples/verifying_server.cpp, on 127.0.0.1: its command line,
requests signed by python3-oauthlib and by the tqoauth command, and its nonces kept by a
redis-server of the test's own.

Usage: test_verifying_server.py SERVER TQOAUTH REDIS-SUPPORT GROUP
SERVER and TQOAUTH are paths, or "none" when not built; REDIS-SUPPORT is "yes" when the library
has the Redis store; GROUP is Arguments, OAuthlib, Send or Redis. Exits 77 (skipped) when what
the group needs is missing.
"""
import http.client
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

try:
    from oauthlib import oauth1
except ImportError:
    oauth1 = None

SERVER = None
TQOAUTH = None
REDIS_SERVER = "/usr/bin/redis-server"
CONSUMER = ("test-client-key", "test-client-secret")
TOKEN = ("test-token", "test-token-secret")
CHALLENGE = 'OAuth realm="api"'
FORM = "application/x-www-form-urlencoded"
# Every wait of the test is bounded by this many seconds.
WAIT = 10


def end(process):
    """Stops `process`: SIGTERM, then SIGKILL past the bound."""
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=WAIT)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class ExampleServer:
    """The example started with `arguments`, its log in a file; stopped when it goes."""

    def __init__(self, arguments):
        self.folder = tempfile.TemporaryDirectory(prefix="tqoauth-example-")
        self.log = os.path.join(self.folder.name, "log")
        # Appended to, so that reading it never moves where the server writes.
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen([SERVER] + arguments, stdout=subprocess.PIPE,
                                            stderr=log)
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT)
        self.line = self.process.stdout.readline() if ready else b""
        found = re.fullmatch(rb"port (-?\d+)\n", self.line)
        self.port = int(found.group(1)) if found else None

    def url(self, target):
        return "http://127.0.0.1:%d%s" % (self.port, target)

    def logged(self):
        with open(self.log) as log:
            return log.read()

    def stop(self):
        end(self.process)
        self.process.stdout.close()
        self.folder.cleanup()


def request(port, method, target, headers=None, body=None):
    """Sends one request; (status, headers, body) of the answer."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT)
    try:
        connection.request(method, target, body=body, headers=headers or {})
        answer = connection.getresponse()
        return answer.status, dict(answer.getheaders()), answer.read()
    finally:
        connection.close()


def signed(url, method="GET", body=None, token=TOKEN, consumer_secret=CONSUMER[1],
           **options):
    """oauthlib's signature of the request: (url, headers, body) to send."""
    client = oauth1.Client(CONSUMER[0], client_secret=consumer_secret,
                           resource_owner_key=token[0] if token else None,
                           resource_owner_secret=token[1] if token else None, **options)
    headers = {"Content-Type": FORM} if body is not None else {}
    return client.sign(url, http_method=method, body=body, headers=headers)


def send(port, signed_request, method="GET"):
    """Sends a signed request to the server at `port`, with the host it was signed for."""
    url, headers, body = signed_request
    parts = urllib.parse.urlsplit(url)
    target = parts.path + ("?" + parts.query if parts.query else "")
    return request(port, method, target, dict(headers, Host=parts.netloc), body)


class WithServers(unittest.TestCase):
    def start(self, arguments):
        server = ExampleServer(arguments)
        self.addCleanup(server.stop)
        return server


class Served(WithServers):
    """A test with the example running; `arguments` after its port of 0."""
    arguments = []

    def setUp(self):
        self.server = self.start(["0"] + self.arguments)
        self.assertGreater(self.server.port or 0, 0, self.server.line)

    def assertAnswers(self, answer, status, challenged):
        code, headers, body = answer
        self.assertEqual(code, status, body)
        self.assertEqual(headers.get("WWW-Authenticate"), CHALLENGE if challenged else None)
        if status != 200:
            self.assertNotIn(b"test-client-key", body)


class Arguments(WithServers):
    def run_example(self, arguments):
        return subprocess.run([SERVER] + arguments, capture_output=True, timeout=WAIT)

    def test_without_a_port_prints_the_usage(self):
        result = self.run_example([])
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"usage: verifying_server PORT [REDIS-URL]", result.stderr)

    def test_a_bad_redis_url_is_refused_without_its_password(self):
        result = self.run_example(["0", "redis://:hunter2@127.0.0.1:notaport"])
        self.assertEqual(result.returncode, 2)
        self.assertNotEqual(result.stderr.strip(), b"")
        self.assertNotIn(b"hunter2", result.stderr)

    def test_listens_on_the_port_given(self):
        port = free_port()
        server = self.start([str(port)])
        self.assertEqual(server.port, port, server.line)
        self.assertEqual(request(port, "GET", "/")[0], 401)

    def test_port_zero_picks_a_free_one(self):
        server = self.start(["0"])
        self.assertGreater(server.port or 0, 0, server.line)
        self.assertEqual(request(server.port, "GET", "/")[0], 401)

    def test_a_port_in_use_is_an_error(self):
        with socket.socket() as holder:
            holder.bind(("127.0.0.1", 0))
            holder.listen()
            server = self.start([str(holder.getsockname()[1])])
            self.assertEqual(server.line, b"port -1\n")
            self.assertEqual(server.process.wait(timeout=WAIT), 1)


class OAuthlib(Served):
    def test_accepts_what_oauthlib_signs(self):
        # (name, url target, method, form body, token, oauthlib options)
        cases = [
            ("GET with a token", "/photos?file=vacation.jpg&size=original", "GET", None, TOKEN,
             {}),
            ("escapes kept as sent", "/search?q=caf%C3%A9%20au%2Blait&a=%7E", "GET", None, TOKEN,
             {}),
            ("form POST", "/update?include=true", "POST", "status=Hello%20World%21&n=1", TOKEN,
             {}),
            ("DELETE", "/items/7?force=true", "DELETE", None, TOKEN, {}),
            ("no token", "/resource", "GET", None, None, {}),
            ("parameters in the query", "/resource?a=1", "GET", None, TOKEN,
             {"signature_type": oauth1.SIGNATURE_TYPE_QUERY}),
            ("parameters in the form body", "/resource", "POST", "a=1", TOKEN,
             {"signature_type": oauth1.SIGNATURE_TYPE_BODY}),
            ("HMAC-SHA256", "/resource", "GET", None, TOKEN,
             {"signature_method": oauth1.SIGNATURE_HMAC_SHA256}),
            ("PLAINTEXT", "/resource", "GET", None, TOKEN,
             {"signature_method": oauth1.SIGNATURE_PLAINTEXT}),
            ("a realm", "/resource", "GET", None, TOKEN, {"realm": "photos"}),
        ]
        for name, target, method, body, token, options in cases:
            with self.subTest(name):
                answer = send(self.server.port,
                              signed(self.server.url(target), method, body, token, **options),
                              method)
                self.assertAnswers(answer, 200, challenged=False)
                expected = "test-client-key " + (token[0] if token else "")
                self.assertEqual(answer[2], expected.encode())

    def test_refuses_with_the_challenge(self):
        url = self.server.url("/resource?amount=10")
        good = signed(url)

        def edited(pattern, replacement):
            header = good[1]["Authorization"]
            return (url, {"Authorization": re.sub(pattern, replacement, header, count=1)}, None)

        # (name, request as sent, status)
        cases = [
            ("unsigned", (url, {}, None), 401),
            ("Basic credentials", (url, {"Authorization": "Basic dXNlcjpwdw=="}, None), 401),
            ("wrong consumer secret", signed(url, consumer_secret="wrong"), 401),
            ("wrong token secret", signed(url, token=(TOKEN[0], "wrong")), 401),
            ("unknown token", signed(url, token=("other-token", TOKEN[1])), 401),
            ("tampered query", (url.replace("=10", "=1000"), good[1], None), 401),
            ("stale timestamp", signed(url, timestamp=str(int(time.time()) - 3600)), 401),
            ("oauth_nonce missing", edited(r'oauth_nonce="[^"]*", ', ""), 400),
            ("oauth_nonce twice", edited(r'(oauth_nonce="[^"]*", )', r"\1\1"), 400),
            ("unsupported method", edited(r'"HMAC-SHA1"', '"HMAC-MD5"'), 400),
            ("oauth_version 2.0", edited(r'oauth_version="1.0"', 'oauth_version="2.0"'), 400),
        ]
        for name, sent, status in cases:
            with self.subTest(name):
                self.assertAnswers(send(self.server.port, sent), status, challenged=True)

    def test_a_replay_is_refused_by_the_memory_store(self):
        once = signed(self.server.url("/resource"))
        self.assertAnswers(send(self.server.port, once), 200, challenged=False)
        self.assertAnswers(send(self.server.port, once), 401, challenged=True)
        self.assertIn("replayed nonce: ", self.server.logged())

    def test_a_request_without_a_host_is_a_bad_request_with_the_reason_logged(self):
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=WAIT) as raw:
            raw.sendall(b"GET /resource HTTP/1.0\r\n\r\n")
            answer = b""
            while chunk := raw.recv(4096):
                answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 400 "), answer)
        self.assertIn(("\r\nWWW-Authenticate: %s\r\n" % CHALLENGE).encode(), answer)
        logged = self.server.logged().splitlines()
        self.assertEqual(len(logged), 1, logged)
        self.assertRegex(logged[0], r"^bad syntax: \S.*host")

    def test_the_log_says_why_each_request_was_refused(self):
        url = self.server.url("/resource")
        send(self.server.port, signed(url, consumer_secret="wrong"))
        send(self.server.port, signed(url))
        logged = self.server.logged().splitlines()
        self.assertEqual(len(logged), 2, logged)
        self.assertRegex(logged[0], r"^bad signature: \S")
        self.assertEqual(logged[1], "accepted: ")


class Send(Served):
    def setUp(self):
        super().setUp()
        # Profiles in a folder of the test's own, never in the user's configuration.
        config = tempfile.TemporaryDirectory(prefix="tqoauth-config-")
        self.addCleanup(config.cleanup)
        self.environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
        self.environment["XDG_CONFIG_HOME"] = config.name

    def tqoauth(self, arguments, secrets=(CONSUMER[1], TOKEN[1])):
        """tqoauth send --json with the test's client; the answer as JSON."""
        environment = dict(self.environment, TQOAUTH_CONSUMER_SECRET=secrets[0],
                           TQOAUTH_TOKEN_SECRET=secrets[1])
        result = subprocess.run(
            [TQOAUTH, "send", "--max-time", str(WAIT), "--json", "--consumer-key", CONSUMER[0],
             "--token", TOKEN[0]] + arguments, capture_output=True, env=environment,
            timeout=2 * WAIT)
        answer = json.loads(result.stdout)
        self.assertEqual(result.returncode, 0 if answer["status"] == 200 else 1, result.stderr)
        return answer

    def test_accepts_what_the_command_sends(self):
        # (name, arguments before the URL, target)
        cases = [
            ("GET", [], "/photos?file=vacation.jpg&size=original"),
            ("form POST", ["-d", "status=Hello%20World%21&n=1"], "/update?include=true"),
            ("PUT with a realm", ["-X", "PUT", "--realm", "photos", "-d", "a=1"], "/resource"),
            ("DELETE", ["-X", "DELETE"], "/items/7?force=true"),
            ("HMAC-SHA256", ["--signature-method", "HMAC-SHA256"], "/resource"),
            ("PLAINTEXT", ["--signature-method", "PLAINTEXT"], "/resource"),
        ]
        for name, arguments, target in cases:
            with self.subTest(name):
                answer = self.tqoauth(arguments + [self.server.url(target)])
                self.assertEqual(answer["status"], 200)
                self.assertEqual(answer["body"], "test-client-key test-token")

    def test_wrong_secrets_get_the_challenge(self):
        for secrets in [("wrong", TOKEN[1]), (CONSUMER[1], "wrong")]:
            with self.subTest(secrets=secrets):
                answer = self.tqoauth([self.server.url("/resource")], secrets)
                self.assertEqual(answer["status"], 401)
                self.assertIn(["WWW-Authenticate", CHALLENGE], answer["headers"])


class RedisServer:
    """A redis-server of the test's own with a password, without persistence, in a folder of
    its own; stopped when it goes."""
    PASSWORD = "redis-test-password"

    def __init__(self):
        self.port = free_port()
        self.folder = tempfile.TemporaryDirectory(prefix="tqoauth-redis-")
        self.process = subprocess.Popen(
            [REDIS_SERVER, "--port", str(self.port), "--bind", "127.0.0.1", "--save", "",
             "--appendonly", "no", "--dir", self.folder.name, "--requirepass", self.PASSWORD],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.02)
        raise RuntimeError("redis-server did not start")

    def url(self, password=PASSWORD, database=3):
        return "redis://:%s@127.0.0.1:%d/%d" % (password, self.port, database)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
        end(self.process)
        self.folder.cleanup()


class Redis(Served):
    def setUp(self):
        self.redis = RedisServer()
        self.addCleanup(self.redis.stop)
        self.arguments = [self.redis.url()]
        super().setUp()

    def test_a_nonce_one_server_accepted_is_refused_by_another(self):
        # Two servers behind one name, as a load balancer spreads requests over a fleet.
        other = self.start(["0", self.redis.url()])
        once = signed("http://api.example.com/resource")
        self.assertAnswers(send(self.server.port, once), 200, challenged=False)
        self.assertAnswers(send(other.port, once), 401, challenged=True)
        self.assertIn("replayed nonce: ", other.logged())
        fresh = signed("http://api.example.com/resource")
        self.assertAnswers(send(other.port, fresh), 200, challenged=False)

    def test_a_paused_store_is_unavailable_until_it_answers_again(self):
        self.redis.process.send_signal(signal.SIGSTOP)
        started = time.monotonic()
        self.assertAnswers(send(self.server.port, signed(self.server.url("/resource"))), 503,
                           challenged=False)
        self.assertLess(time.monotonic() - started, WAIT)
        self.redis.process.send_signal(signal.SIGCONT)
        # A store may wait a little before it connects again; it answers within the bound.
        deadline = time.monotonic() + WAIT
        while True:
            answer = send(self.server.port, signed(self.server.url("/resource")))
            if answer[0] == 200 or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertAnswers(answer, 200, challenged=False)

    def test_a_stopped_store_is_unavailable(self):
        self.assertAnswers(send(self.server.port, signed(self.server.url("/resource"))), 200,
                           challenged=False)
        self.redis.stop()
        self.assertAnswers(send(self.server.port, signed(self.server.url("/resource"))), 503,
                           challenged=False)
        self.assertRegex(self.server.logged().splitlines()[-1], r"^nonce store unavailable: \S")

    def test_a_wrong_password_is_unavailable_and_never_logged(self):
        server = self.start(["0", self.redis.url(password="not-the-password")])
        self.assertAnswers(send(server.port, signed(server.url("/resource"))), 503,
                           challenged=False)
        self.assertNotIn("not-the-password", server.logged())


GROUPS = {"Arguments": Arguments, "OAuthlib": OAuthlib, "Send": Send, "Redis": Redis}

if __name__ == "__main__":
    server, command, redis_support, group = sys.argv[1:5]
    if server == "none":
        print("skipped: the example was not built (it needs cpp-httplib)")
        sys.exit(77)
    if group in ("OAuthlib", "Redis") and oauth1 is None:
        print("skipped: python3-oauthlib is not installed")
        sys.exit(77)
    if group == "Send" and command == "none":
        print("skipped: the tqoauth command was not built")
        sys.exit(77)
    if group == "Redis" and (redis_support != "yes" or not os.access(REDIS_SERVER, os.X_OK)):
        print("skipped: no Redis support in the library, or no %s" % REDIS_SERVER)
        sys.exit(77)
    SERVER, TQOAUTH = os.path.abspath(server), os.path.abspath(command)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(GROUPS[group])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
