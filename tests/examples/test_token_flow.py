"""The token flow example, examples/token_flow.cpp, against python3-oauthlib's provider of
tests/peers/token_flow_provider.py on 127.0.0.1 (its nonce, timestamp and verifier checks on):
with the PIN on standard input (oob), with a loopback callback whose URL the browser ends on fed
on standard input, and with a PIN the provider never issued; without arguments it prints its
usage.
Usage: test_token_flow.py TOKEN_FLOW
TOKEN_FLOW is the example's path, or "none" when it was not built: the test then exits 77.
"""
import importlib.util
import os
import re
import subprocess
import sys
import threading
import unittest
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
TOKEN_FLOW = None
WAIT = 60  # every wait of the test is bounded by this many seconds


def load_provider():
    found = importlib.util.spec_from_file_location(
        "token_flow_provider", os.path.join(HERE, "..", "peers", "token_flow_provider.py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class Callback(BaseHTTPRequestHandler):
    """The page a browser lands on after approving."""

    def do_GET(self):
        body = b"You can close this window."
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(handler):
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class TokenFlow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.provider = serve(provider.Handler)
        cls.callback = serve(Callback)
        cls.base = "http://127.0.0.1:%d" % cls.provider.server_port

    @classmethod
    def tearDownClass(cls):
        cls.provider.shutdown()
        cls.callback.shutdown()

    def run_flow(self, answer, *callback):
        """Runs the example; `answer` gets the authorization URL and returns the line to type."""
        process = subprocess.Popen(
            [TOKEN_FLOW, self.base, provider.CLIENT_KEY, provider.CLIENT_SECRET] + list(callback),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = process.stdout.readline()
        match = re.match(r"Open this URL to authorize: (\S+)$", line)
        if match is None:
            process.kill()
            self.fail(repr(line) + process.communicate(timeout=WAIT)[1])
        out, err = process.communicate(answer(match.group(1)) + "\n", timeout=WAIT)
        return process.returncode, out, err

    def test_flows(self):
        callback = "http://127.0.0.1:%d/ready" % self.callback.server_port

        def pin(url):
            return urllib.request.urlopen(url, timeout=WAIT).read().decode().split("=", 1)[1]

        def landed_on(url):  # the browser follows the provider's redirect to the callback
            with urllib.request.urlopen(url, timeout=WAIT) as page:
                self.assertEqual(page.read(), b"You can close this window.")
                self.assertTrue(page.geturl().startswith(callback + "?oauth_token="))
                return page.geturl()

        cases = [("oob", pin, []), ("loopback", landed_on, [callback])]
        for name, answer, arguments in cases:
            with self.subTest(name):
                status, out, err = self.run_flow(answer, *arguments)
                self.assertEqual(status, 0, err)
                self.assertIn("GET 200: ok\n", out)
                self.assertIn("POST 200: ok\n", out)

    def test_a_pin_never_issued_is_refused(self):
        status, out, err = self.run_flow(lambda url: "notissuedverifier1234567")
        self.assertEqual(status, 1)
        self.assertIn("the access-token endpoint refused: HTTP 401", err)
        self.assertNotIn("GET", out)

    def test_usage(self):
        done = subprocess.run([TOKEN_FLOW], capture_output=True, text=True, timeout=WAIT)
        self.assertEqual(done.returncode, 2)
        self.assertIn("usage: token_flow BASE-URL CONSUMER-KEY CONSUMER-SECRET", done.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    TOKEN_FLOW = sys.argv.pop(1)
    if TOKEN_FLOW == "none":
        print("token_flow was not built: skipped")
        sys.exit(77)
    try:
        provider = load_provider()
    except ImportError as missing:
        print("python3-oauthlib is missing (%s): skipped" % missing)
        sys.exit(77)
    unittest.main(verbosity=2)
