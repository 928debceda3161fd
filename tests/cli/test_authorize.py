"""tqoauth authorize against python3-oauthlib's provider endpoints on 127.0.0.1 (the provider of
tests/peers/token_flow_provider.py, whose stock nonce and timestamp checks stay on): the
three-legged flow with the PIN on standard input and with the loopback listener, then send with
the saved profile. A wrong PIN, a callback with another token and a callback that never comes
each fail with their message and write no file.
Usage: test_authorize.py PATH-TO-tqoauth
"""
import importlib.util
import os
import re
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
from http.server import ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location(
    "token_flow_provider", os.path.join(HERE, "..", "peers", "token_flow_provider.py"))
provider = importlib.util.module_from_spec(found)
found.loader.exec_module(provider)


class Authorize(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ThreadingHTTPServer(("127.0.0.1", 0), provider.Handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = "http://127.0.0.1:%d" % cls.server.server_port

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()

    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="tqoauth-authorize-")
        self.environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
        self.environment.update({"XDG_CONFIG_HOME": self.config,
                                 "TQOAUTH_CONSUMER_SECRET": provider.CLIENT_SECRET})
        self.profile = os.path.join(self.config, "tqoauth", "default")

    def start(self, callback, *extra):
        return subprocess.Popen(
            [TQOAUTH, "authorize", "--request-token-url", self.base + "/request_token",
             "--authorize-url", self.base + "/authorize",
             "--access-token-url", self.base + "/access_token",
             "--consumer-key", provider.CLIENT_KEY, "--callback", callback] + list(extra),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=self.environment, text=True)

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

    def assert_saved_and_usable(self):
        mode = stat.S_IMODE(os.stat(self.profile).st_mode)
        self.assertEqual(mode, 0o600)
        with open(self.profile) as saved:
            text = saved.read()
        self.assertIn("consumer_key = " + provider.CLIENT_KEY, text)
        for name in ["consumer_secret", "token", "token_secret"]:
            self.assertRegex(text, r"(?m)^%s = \S+$" % name)
        environment = dict(self.environment)
        del environment["TQOAUTH_CONSUMER_SECRET"]  # the profile holds everything
        sent = subprocess.run([TQOAUTH, "send", "--max-time", "30",
                               self.base + "/photos?size=original"],
                              capture_output=True, env=environment, timeout=60)
        self.assertEqual(sent.returncode, 0, sent.stderr)
        self.assertEqual(sent.stdout, b"ok")

    def test_oob_reads_the_pin_from_standard_input(self):
        process = self.start("oob")
        url = self.authorize_url(process)
        pin = urllib.request.urlopen(url, timeout=30).read().decode().split("=", 1)[1]
        status, out, err = self.finish(process, pin + "\n")
        self.assertEqual(status, 0, err)
        self.assertIn("Saved the token credentials", out)
        self.assert_saved_and_usable()
        # Nothing secret on the terminal.
        self.assertNotIn(provider.CLIENT_SECRET, out + err)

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
        self.assertEqual(os.listdir(self.config), [])


if __name__ == "__main__":
    TQOAUTH = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
