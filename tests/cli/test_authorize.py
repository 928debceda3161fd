"""tqoauth authorize against python3-oauthlib's provider endpoints on 127.0.0.1 (the provider of
tests/peers/token_flow_provider.py, whose stock nonce and timestamp checks stay on): the
three-legged flow with the PIN on standard input (a line ended by LF or CRLF) and with the
loopback listener, then send with the saved profile; the callback goes with the request for
temporary credentials only. A wrong PIN, a callback with another token and a callback that never comes
each fail with their message and write no file. The profile folder is made, or refused, before
the first request; token values come back from the profile as the provider sent them, or are
refused and printed; tokens are never lost, not even when another profile appears during the
flow; the listener serves other connections and requests beside the callback; a token answer
is bounded.
Usage: test_authorize.py PATH-TO-tqoauth
"""
import importlib.util
import json
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
from http.server import ThreadingHTTPServer
from urllib.parse import parse_qs, quote, unquote, urlparse

HERE = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location(
    "token_flow_provider", os.path.join(HERE, "..", "peers", "token_flow_provider.py"))
provider = importlib.util.module_from_spec(found)
found.loader.exec_module(provider)

# Temporary credentials of a provider whose answers a test writes itself.
TEMPORARY = "oauth_token=temporary&oauth_token_secret=ts&oauth_callback_confirmed=true"
# The raw ESC and BEL of a sequence that would retitle a terminal that printed it.
RETITLE = "x\x1b]0;OWNED\x07"


class ScriptedHandler(provider.Handler):
    """The provider's endpoints, a log of the paths asked for and of the Authorization header
    each came with, and answers a test chooses:
    /answer?body=TEXT answers TEXT, /sized?size=N temporary credentials padded to N bytes, and
    /deny sends the browser back to the callback with denied= instead of a verifier, as a
    provider does when the user says no."""
    paths = []
    authorizations = []

    def handle_any(self):
        ScriptedHandler.paths.append(self.path)
        ScriptedHandler.authorizations.append((self.path, self.headers.get("Authorization", "")))
        url = urlparse(self.path)
        query = parse_qs(url.query, keep_blank_values=True)
        if url.path == "/answer":
            self.answer(200, query["body"][0])
        elif url.path == "/sized":
            head = TEMPORARY + "&padding="
            self.answer(200, head + "x" * (int(query["size"][0]) - len(head)))
        elif url.path == "/deny":
            token = query["oauth_token"][0]
            self.send_response(302)
            self.send_header("Location", "%s?denied=%s" % (
                provider.VALIDATOR.request_tokens[token]["callback"], token))
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            super().handle_any()

    do_GET = do_POST = do_PUT = handle_any


def answering(body):
    return "/answer?body=" + quote(body, safe="")


def header_entry(authorization, name):
    start = authorization.index(name + '="') + len(name) + 2
    return unquote(authorization[start:authorization.index('"', start)])


class FlowCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ThreadingHTTPServer(("127.0.0.1", 0), ScriptedHandler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = "http://127.0.0.1:%d" % cls.server.server_port

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()

    def setUp(self):
        self.use_config(tempfile.mkdtemp(prefix="tqoauth-authorize-"))

    def use_config(self, folder):
        self.config = folder
        self.environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
        self.environment.update({"XDG_CONFIG_HOME": self.config,
                                 "TQOAUTH_CONSUMER_SECRET": provider.CLIENT_SECRET})
        self.profile = os.path.join(self.config, "tqoauth", "default")

    def start(self, callback, *extra, request_token="/request_token", authorize="/authorize",
              access_token="/access_token", consumer_key=provider.CLIENT_KEY, environment=None,
              prefix=()):
        return subprocess.Popen(
            list(prefix) +
            [TQOAUTH, "authorize", "--request-token-url", self.base + request_token,
             "--authorize-url", self.base + authorize,
             "--access-token-url", self.base + access_token,
             "--consumer-key", consumer_key, "--callback", callback] + list(extra),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=environment or self.environment, text=True)

    def authorize_url(self, process):
        line = process.stdout.readline()
        match = re.search(r"Open this URL to authorize: (\S+)", line)
        if match is None:
            process.kill()
            self.fail(repr(line) + process.stderr.read())
        return match.group(1)

    def finish(self, process, stdin=None):
        out, err = process.communicate(stdin, timeout=60)
        return process.returncode, out, err

    def oob_flow(self, environment=None):
        process = self.start("oob", environment=environment)
        url = self.authorize_url(process)
        pin = urllib.request.urlopen(url, timeout=30).read().decode().split("=", 1)[1]
        return self.finish(process, pin + "\n")

    def assert_saved_and_usable(self, profile=None, environment=None):
        mode = stat.S_IMODE(os.stat(profile or self.profile).st_mode)
        self.assertEqual(mode, 0o600)
        with open(profile or self.profile) as saved:
            text = saved.read()
        self.assertIn("consumer_key = " + provider.CLIENT_KEY, text)
        for name in ["consumer_secret", "token", "token_secret"]:
            self.assertRegex(text, r"(?m)^%s = \S+$" % name)
        environment = dict(environment or self.environment)
        del environment["TQOAUTH_CONSUMER_SECRET"]  # the profile holds everything
        sent = subprocess.run([TQOAUTH, "send", "--max-time", "30",
                               self.base + "/photos?size=original"],
                              capture_output=True, env=environment, timeout=60)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        self.assertEqual(sent.stdout, b"ok")

    def assert_no_request_since(self, count):
        self.assertEqual(ScriptedHandler.paths[count:], [])


class Authorize(FlowCase):
    def test_oob_reads_the_pin_from_standard_input(self):
        for line_end in ["\n", "\r\n"]:
            with self.subTest(line_end=repr(line_end)):
                self.use_config(tempfile.mkdtemp(prefix="tqoauth-authorize-"))
                asked = len(ScriptedHandler.authorizations)
                process = self.start("oob")
                url = self.authorize_url(process)
                pin = urllib.request.urlopen(url, timeout=30).read().decode().split("=", 1)[1]
                status, out, err = self.finish(process, pin + line_end)
                self.assertEqual(status, 0, err)
                self.assertIn("Saved the token credentials", out)
                self.assert_saved_and_usable()
                # Nothing secret on the terminal.
                self.assertNotIn(provider.CLIENT_SECRET, out + err)
                # The callback goes with the temporary credentials' request only.
                sent = dict(ScriptedHandler.authorizations[asked:])
                self.assertIn("oauth_callback=", sent["/request_token"])
                self.assertIn("oauth_verifier=", sent["/access_token"])
                self.assertNotIn("oauth_callback", sent["/access_token"])

    def test_loopback_takes_the_browsers_redirect(self):
        process = self.start("loopback")
        url = self.authorize_url(process)
        page = urllib.request.urlopen(url, timeout=30).read().decode()  # follows the redirect
        self.assertIn("You can close this window", page)
        status, _, err = self.finish(process)
        self.assertEqual(status, 0, err)
        self.assert_saved_and_usable()
        again = self.start("oob")
        status, _, err = self.finish(again, "")
        self.assertEqual(status, 2)
        self.assertIn("--force", err)

    def test_failures_write_no_file(self):
        # A wrong PIN.
        process = self.start("oob")
        self.authorize_url(process)
        status, _, err = self.finish(process, "wrongpin123456789012\n")
        self.assertEqual(status, 1, err)
        self.assertIn("access-token endpoint answered HTTP 401", err)
        # A callback with another token.
        process = self.start("loopback")
        url = self.authorize_url(process)
        try:
            urllib.request.urlopen(url + "&tamper=1", timeout=30).read()
        except urllib.error.HTTPError as error:
            self.assertEqual(error.code, 400)
        status, _, err = self.finish(process)
        self.assertEqual(status, 2, err)
        self.assertIn("another oauth_token", err)
        # No callback in time.
        process = self.start("loopback", "--max-time", "1")
        self.authorize_url(process)
        started = time.monotonic()
        status, _, err = self.finish(process)
        self.assertEqual(status, 3, err)
        self.assertIn("no callback arrived in time", err)
        self.assertLess(time.monotonic() - started, 30)
        self.assertFalse(os.path.exists(self.profile))
        # The profile folder is made before the first request; nothing is left in it.
        self.assertEqual(os.listdir(os.path.dirname(self.profile)), [])


class ProfileFolder(FlowCase):
    def test_a_missing_folder_is_made_with_its_parents(self):
        home = tempfile.mkdtemp(prefix="tqoauth-home-")
        cases = [  # (name, environment, the configuration folder)
            ("no XDG_CONFIG_HOME", {"HOME": os.path.join(home, "1")},
             os.path.join(home, "1", ".config")),
            ("an empty XDG_CONFIG_HOME", {"HOME": os.path.join(home, "2"), "XDG_CONFIG_HOME": ""},
             os.path.join(home, "2", ".config")),
            ("an XDG_CONFIG_HOME that does not exist yet",
             {"XDG_CONFIG_HOME": os.path.join(home, "3", "a", "b")},
             os.path.join(home, "3", "a", "b")),
        ]
        for name, variables, config in cases:
            with self.subTest(name):
                environment = {k: v for k, v in self.environment.items()
                               if k != "XDG_CONFIG_HOME"}
                environment.update(variables)
                status, out, err = self.oob_flow(environment)
                self.assertEqual(status, 0, err)
                folder = os.path.join(config, "tqoauth")
                for made in [folder, config]:
                    self.assertEqual(stat.S_IMODE(os.stat(made).st_mode), 0o700, made)
                self.assert_saved_and_usable(os.path.join(folder, "default"), environment)

    def test_a_folder_that_cannot_be_made_stops_before_the_first_request(self):
        blocker = os.path.join(self.config, "a-file")
        open(blocker, "w").close()
        environment = dict(self.environment, XDG_CONFIG_HOME=os.path.join(blocker, "config"))
        before = len(ScriptedHandler.paths)
        status, out, err = self.finish(self.start("oob", environment=environment), "")
        self.assertEqual(status, 2, err)
        self.assertIn("cannot create " + blocker + "/config", err)
        self.assertNotIn("Open this URL", out)
        self.assert_no_request_since(before)

    def test_refuses_a_folder_open_to_others_or_not_the_users_own(self):
        elsewhere = tempfile.mkdtemp(prefix="tqoauth-elsewhere-")

        def folder_with_mode(mode):
            return lambda path: (os.mkdir(path), os.chmod(path, mode))

        cases = [  # (name, how the folder is made, the message; None: accepted)
            ("private", folder_with_mode(0o700), None),
            ("writable by all", folder_with_mode(0o777), "open to other users"),
            ("writable by the group", folder_with_mode(0o730), "open to other users"),
            ("listed by others", folder_with_mode(0o705), "open to other users"),
            ("a symbolic link to a private folder", lambda path: os.symlink(elsewhere, path),
             "is a symbolic link"),
            ("a file", lambda path: open(path, "w").close(), "is not a folder"),
        ]
        if os.geteuid() == 0:
            cases.append(("another user's", lambda path: (os.mkdir(path, 0o700),
                                                          os.chown(path, 65534, 65534)),
                          "belongs to another user"))
        for name, make, message in cases:
            with self.subTest(name):
                self.use_config(tempfile.mkdtemp(prefix="tqoauth-folder-"))
                make(os.path.join(self.config, "tqoauth"))
                before = len(ScriptedHandler.paths)
                status, out, err = self.finish(self.start("oob"), "")
                self.assertEqual(status, 2, err)
                if message is None:
                    self.assertIn("no verifier on standard input", err)
                    continue
                self.assertIn(message, err)
                self.assertNotIn("Open this URL", out)
                self.assert_no_request_since(before)
                self.assertEqual(os.listdir(elsewhere), [])

    def test_a_profile_that_appears_during_the_flow_is_kept_and_the_tokens_printed(self):
        # Two runs for one profile: the other one saves first, at two moments of this one.
        delayed = ["strace", "-f", "-qq", "-o", os.devnull,
                   "-e", "trace=?rename,?renameat,?renameat2,?link,?linkat",
                   "-e", "inject=?rename,?renameat,?renameat2,?link,?linkat:delay_enter=3000000"]
        cases = [  # (name, when the other profile is written, the command's prefix)
            ("while the flow waits for the callback", "before the callback", ()),
            # strace holds the final rename or link back 3 s: the other profile is written
            # between the last look at the name and the save.
            ("while this run writes its file", "once the file is being written", delayed),
        ]
        for name, moment, prefix in cases:
            with self.subTest(name):
                if prefix and (shutil.which("strace") is None or subprocess.run(
                        prefix + ["true"], capture_output=True).returncode != 0):
                    self.skipTest("strace cannot trace here")
                self.use_config(tempfile.mkdtemp(prefix="tqoauth-race-"))
                folder = os.path.dirname(self.profile)
                os.mkdir(folder, 0o700)
                environment = dict(self.environment)
                if prefix:
                    # LeakSanitizer, in a sanitized build, cannot run under ptrace.
                    environment["ASAN_OPTIONS"] = (environment.get("ASAN_OPTIONS", "") +
                                                   ":detect_leaks=0")
                process = self.start("loopback", prefix=prefix, environment=environment)
                url = self.authorize_url(process)

                def write_the_other_profile():
                    with open(self.profile, "x") as other:
                        other.write("consumer_key = the-other-run\n")
                    os.chmod(self.profile, 0o600)

                if moment == "before the callback":
                    write_the_other_profile()
                urllib.request.urlopen(url, timeout=30).read()
                if moment == "once the file is being written":
                    deadline = time.monotonic() + 30
                    while not any(n.startswith("default.") for n in os.listdir(folder)):
                        self.assertLess(time.monotonic(), deadline, "no file was written")
                        time.sleep(0.01)
                    write_the_other_profile()
                status, out, err = self.finish(process)
                self.assertEqual(status, 2, err)
                self.assertIn("exists", err)
                with open(self.profile) as kept:
                    self.assertEqual(kept.read(), "consumer_key = the-other-run\n")
                self.assertEqual(sorted(os.listdir(folder)), ["default"])
                printed = [line for line in out.splitlines() if line.startswith("oauth_token=")]
                self.assertEqual(len(printed), 1, out)
                tokens = dict((unquote(k), unquote(v)) for k, v in
                              (pair.split("=", 1) for pair in printed[0].split("&")))
                self.assertEqual(provider.VALIDATOR.access_tokens[tokens["oauth_token"]],
                                 tokens["oauth_token_secret"])
                self.assertIn("warning", err)


class TokenValues(FlowCase):
    """Token credentials from a provider whose answer the test writes."""

    def save(self, token, secret):
        body = "oauth_token=%s&oauth_token_secret=%s" % (quote(token, safe=""),
                                                         quote(secret, safe=""))
        process = self.start("oob", request_token=answering(TEMPORARY),
                             access_token=answering(body))
        self.authorize_url(process)
        return self.finish(process, "pin\n")

    def read_back(self):
        """The token and token secret a command reads from the profile."""
        environment = dict(self.environment)
        del environment["TQOAUTH_CONSUMER_SECRET"]
        signed = subprocess.run([TQOAUTH, "sign", "--json", "--signature-method", "PLAINTEXT",
                                 "https://example.com/"], capture_output=True, env=environment,
                                timeout=60)
        self.assertEqual(signed.returncode, 0, signed.stderr)
        document = json.loads(signed.stdout)
        # PLAINTEXT signs with "consumer secret&token secret", each percent-encoded.
        consumer_secret, token_secret = document["signature"].split("&", 1)
        self.assertEqual(unquote(consumer_secret), provider.CLIENT_SECRET)
        return header_entry(document["authorization"], "oauth_token"), unquote(token_secret)

    def test_every_saved_profile_reads_back_the_values_saved(self):
        cases = [  # (name, token, token secret)
            ("spaces and tabs inside", "a b\tc", "d  e"),
            ("equals signs and hashes", "=a=b", "#c"),
            ("a quote at one end", "'a", 'b"'),
            ("quotes inside", 'a"b"c', "'x'y"),
            ("an empty secret", "t", ""),
            ("UTF-8 and control bytes", "caf\u00e9", "\x1b[1m\x07"),
        ]
        for name, token, secret in cases:
            with self.subTest(name):
                self.use_config(tempfile.mkdtemp(prefix="tqoauth-values-"))
                status, _, err = self.save(token, secret)
                self.assertEqual(status, 0, err)
                self.assertEqual(self.read_back(), (token, secret))

    def test_values_a_profile_cannot_hold_are_refused_and_printed(self):
        cases = [  # (name, token, token secret, the value named)
            ("a line feed", "a\nb", "s", "token"),
            ("a carriage return", "t", "a\rb", "token secret"),
            ("a line feed that would add a line", "t", "s\ntoken_secret = x", "token secret"),
            ("a leading space", " a", "s", "token"),
            ("a trailing tab", "t", "b\t", "token secret"),
            ("double quotes around", '"a"', "s", "token"),
            ("single quotes around", "t", "'b'", "token secret"),
        ]
        for name, token, secret, named in cases:
            with self.subTest(name):
                self.use_config(tempfile.mkdtemp(prefix="tqoauth-values-"))
                status, out, err = self.save(token, secret)
                self.assertEqual(status, 2, err)
                self.assertIn("the %s cannot be saved" % named, err)
                self.assertFalse(os.path.exists(self.profile))
                printed = [line for line in out.splitlines() if line.startswith("oauth_token=")]
                self.assertEqual(printed, ["oauth_token=%s&oauth_token_secret=%s" % (
                    quote(token, safe="-._~"), quote(secret, safe="-._~"))])

    def test_consumer_values_a_profile_cannot_hold_stop_before_the_first_request(self):
        cases = [  # (name, consumer key, consumer secret, the value named)
            ("a consumer secret with a leading space", provider.CLIENT_KEY, " s",
             "consumer secret"),
            ("a consumer key between quotes", '"k"', "s", "consumer key"),
        ]
        for name, key, secret, named in cases:
            with self.subTest(name):
                environment = dict(self.environment, TQOAUTH_CONSUMER_SECRET=secret)
                before = len(ScriptedHandler.paths)
                process = self.start("oob", consumer_key=key, environment=environment)
                status, _, err = self.finish(process, "")
                self.assertEqual(status, 2, err)
                self.assertIn("the %s cannot be saved" % named, err)
                self.assert_no_request_since(before)

    def test_an_rsa_key_under_1024_bits_stops_before_the_first_request(self):
        # rsa1023-pkcs1.pem: openssl genrsa -traditional -out rsa1023-pkcs1.pem 1023
        key = os.path.join(self.config, "weak.pem")
        shutil.copy(os.path.join(HERE, "..", "vectors", "keys", "rsa1023-pkcs1.pem"), key)
        os.chmod(key, 0o600)
        before = len(ScriptedHandler.paths)
        process = self.start("oob", "--signature-method", "RSA-SHA1", "--rsa-key", key)
        status, _, err = self.finish(process, "")
        self.assertEqual(status, 2, err)
        self.assertIn("keys under 1024 bits are refused", err)
        self.assert_no_request_since(before)

    def test_a_token_answer_past_64_kib_is_refused(self):
        for size, accepted in [(65536, True), (65537, False)]:
            with self.subTest(size=size):
                process = self.start("oob", request_token="/sized?size=%d" % size)
                status, out, err = self.finish(process, "")
                if accepted:
                    self.assertIn("Open this URL", out)
                    self.assertIn("no verifier on standard input", err)
                else:
                    self.assertEqual(status, 1, err)
                    self.assertIn("request-token endpoint answered more than 64 KiB", err)
                    self.assertNotIn("Open this URL", out)


class Listener(FlowCase):
    def callback_address(self, url):
        token = parse_qs(urlparse(url).query)["oauth_token"][0]
        callback = urlparse(provider.VALIDATOR.request_tokens[token]["callback"])
        return callback.hostname, callback.port

    def test_other_connections_and_requests_leave_the_callback_open(self):
        process = self.start("loopback", "--max-time", "120")
        url = self.authorize_url(process)
        address = self.callback_address(url)
        idle = [socket.create_connection(address, timeout=30) for _ in range(8)]
        half_sent = socket.create_connection(address, timeout=30)
        half_sent.sendall(b"GET /callback?oauth_tok")
        for path in ["/", "/favicon.ico", "/callback?state=1"]:
            with self.assertRaises(urllib.error.HTTPError) as answer:
                urllib.request.urlopen("http://%s:%d%s" % (address + (path,)), timeout=30)
            self.assertEqual(answer.exception.code, 404, path)
        # A connection that sends nothing is closed long before --max-time.
        self.assertEqual(idle[0].recv(1), b"")
        page = urllib.request.urlopen(url, timeout=30).read().decode()
        self.assertIn("You can close this window", page)
        status, _, err = self.finish(process)
        self.assertEqual(status, 0, err)
        self.assert_saved_and_usable()
        for connection in idle + [half_sent]:
            connection.close()

    def test_a_denied_authorization_ends_the_flow(self):
        process = self.start("loopback", authorize="/deny")
        url = self.authorize_url(process)
        try:
            page = urllib.request.urlopen(url, timeout=30).read().decode()
        except urllib.error.HTTPError as error:
            page = error.read().decode()
        self.assertIn("denied", page)
        status, _, err = self.finish(process)
        self.assertEqual(status, 1, err)
        self.assertIn("the provider says access was denied", err)
        self.assertFalse(os.path.exists(self.profile))


class EchoedPaths(FlowCase):
    def test_paths_in_messages_keep_no_control_bytes(self):
        config = os.path.join(self.config, RETITLE)
        os.makedirs(os.path.join(config, "tqoauth"), mode=0o700)
        existing = os.path.join(config, "tqoauth", "default")
        with open(existing, "w") as profile:
            profile.write("consumer_key = k\n")
        os.chmod(existing, 0o600)
        cases = [  # (name, arguments, XDG_CONFIG_HOME)
            ("authorize --credentials", ["authorize", "--credentials", existing], self.config),
            ("authorize with XDG_CONFIG_HOME", ["authorize"], config),
            ("sign --credentials", ["sign", "--credentials", os.path.join(config, "none")],
             self.config),
        ]
        flow = ["--request-token-url", self.base + "/request_token", "--authorize-url",
                self.base + "/authorize", "--access-token-url", self.base + "/access_token",
                "--consumer-key", provider.CLIENT_KEY, "--callback", "oob"]
        for name, arguments, xdg in cases:
            with self.subTest(name):
                arguments = arguments + (flow if arguments[0] == "authorize"
                                         else ["https://example.com/"])
                result = subprocess.run([TQOAUTH] + arguments, capture_output=True, timeout=60,
                                        env=dict(self.environment, XDG_CONFIG_HOME=xdg))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(b"x\\x1b]0;OWNED\\x07", result.stderr)
                self.assertNotIn(b"\x1b", result.stderr)
                self.assertNotIn(b"\x07", result.stderr)


if __name__ == "__main__":
    TQOAUTH = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
