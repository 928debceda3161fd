"""What tqoauth tells of a provider's refusal, against providers on 127.0.0.1: a Date header
(written by Python's email.utils) more than 60 s from the oauth_timestamp sent makes send and
authorize name the --timestamp-offset that signs with the server's time; a Date that is no
IMF-fixdate says nothing. --timestamp-offset signs the shifted time and passes
python3-oauthlib's timestamp check on a provider whose clock runs an hour ahead.
oauth_acceptable_timestamps is shown as UTC times. authorize shows a refused leg's status and
body, escaped, and -v its requests and answers.
Usage: test_provider_answers.py PATH-TO-tqoauth
"""
import importlib.util
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest
from datetime import datetime, timezone
from email.utils import formatdate
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote, urlparse

TQOAUTH = None
HERE = os.path.dirname(os.path.abspath(__file__))
try:
    found = importlib.util.spec_from_file_location("provider", os.path.join(HERE, "provider.py"))
    provider = importlib.util.module_from_spec(found)
    found.loader.exec_module(provider)
    from oauthlib.oauth1.rfc5849.endpoints import base as oauthlib_endpoints
except ImportError as missing:
    print("skipped: python3-oauthlib is missing (%s)" % missing)
    sys.exit(77)

# oauthlib's provider, whose timestamp check reads this clock, an hour ahead of this machine's.
PROVIDER_AHEAD = 3600
oauthlib_endpoints.time = types.SimpleNamespace(time=lambda: time.time() + PROVIDER_AHEAD)

CONSUMER = ["--consumer-key", "test-client-key"]
SECRET = "test-client-secret"
TEMPORARY = "oauth_token=temporary&oauth_token_secret=ts&oauth_callback_confirmed=true"
# The raw ESC and BEL of a sequence that would retitle a terminal that printed it.
RETITLE = "\x1b]0;OWNED\x07"


def sent_timestamp(headers):
    match = re.search(r'oauth_timestamp="(-?\d+)"', headers.get("Authorization", ""))
    return int(match.group(1)) if match else None


def http_date(seconds):
    return formatdate(seconds, usegmt=True)


def utc(seconds):
    return datetime.fromtimestamp(seconds, timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")


class Handler(BaseHTTPRequestHandler):
    """/refuse?status=N&shift=S&date=TEXT&body=TEXT answers N (401) with the body TEXT and a
    Date S seconds from the oauth_timestamp that came (or the Date TEXT, or none);
    /temporary answers temporary credentials; /shifted checks the request with oauthlib's
    provider, whose clock is PROVIDER_AHEAD seconds ahead, and refuses with that clock's Date.
    The timestamps that came are kept in `timestamps`."""
    timestamps = []

    def handle_any(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length).decode() if length else None
        Handler.timestamps.append(sent_timestamp(self.headers))
        url = urlparse(self.path)
        query = {name: values[0] for name, values in parse_qs(url.query).items()}
        if url.path == "/temporary":
            self.answer(200, TEMPORARY, None)
        elif url.path == "/shifted":
            uri = "http://127.0.0.1:%d%s" % (self.server.server_port, self.path)
            valid, _ = provider.ENDPOINT.validate_request(uri, self.command, body,
                                                          dict(self.headers))
            self.answer(200 if valid else 401, "", http_date(time.time() + PROVIDER_AHEAD))
        else:
            date = query.get("date")
            if "shift" in query:
                date = http_date(sent_timestamp(self.headers) + int(query["shift"]))
            self.answer(int(query.get("status", 401)), query.get("body", ""), date)

    def answer(self, status, body, date):
        payload = body.encode()
        self.send_response_only(status)
        if date is not None:
            self.send_header("Date", date)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = do_POST = handle_any

    def log_message(self, *args):
        pass


def refusing(**answer):
    return "/refuse?" + "&".join("%s=%s" % (name, quote(str(value), safe=""))
                                 for name, value in answer.items())


class ProviderAnswers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = "http://127.0.0.1:%d" % cls.server.server_port
        cls.environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
        cls.environment.update({"XDG_CONFIG_HOME": tempfile.mkdtemp(prefix="tqoauth-answers-"),
                                "TQOAUTH_CONSUMER_SECRET": SECRET})

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()

    def run_command(self, arguments, stdin=""):
        Handler.timestamps.clear()
        result = subprocess.run([TQOAUTH] + arguments, capture_output=True, text=True,
                                input=stdin, env=self.environment, timeout=60)
        return result.returncode, result.stdout, result.stderr

    def send(self, path, *extra):
        return self.run_command(["send", "-s"] + CONSUMER + list(extra) + [self.base + path])

    def authorize(self, request_token, access_token, *extra):
        return self.run_command(
            ["authorize", "--request-token-url", self.base + request_token, "--authorize-url",
             self.base + "/approve", "--access-token-url", self.base + access_token,
             "--callback", "oob", "--force", "--credentials",
             os.path.join(self.environment["XDG_CONFIG_HOME"], "saved")] + CONSUMER +
            list(extra), stdin="pin\n")

    def test_date_far_from_the_timestamp_sent(self):
        far = 20 * 366 * 86400  # beyond the offsets accepted
        cases = [  # (name, answer, options, note with {date} for the Date sent, or None)
            ("an hour ahead", {"shift": 3600}, [],
             "your clock is 3600 s behind the server's (Date: {date}); --timestamp-offset 3600 "
             "signs with the server's time"),
            ("an hour behind", {"shift": -3600}, [],
             "your clock is 3600 s ahead of the server's (Date: {date}); --timestamp-offset "
             "-3600 signs with the server's time"),
            ("61 s ahead", {"shift": 61}, [], "your clock is 61 s behind the server's"),
            ("60 s ahead", {"shift": 60}, [], None),
            ("60 s behind", {"shift": -60}, [], None),
            ("after an offset", {"shift": 3600}, ["--timestamp-offset", "600"],
             "the timestamp sent is 3600 s behind the server's clock (Date: {date}); "
             "--timestamp-offset 4200 signs with the server's time"),
            ("a fixed timestamp", {"shift": -7200}, ["--timestamp", "1798300000"],
             "the timestamp sent is 7200 s ahead of the server's clock (Date: {date})\n"),
            ("beyond any offset", {"shift": far}, [],
             "your clock is %d s behind the server's (Date: {date})\n" % far),
            ("a timestamp at the end of 64 bits", {"date": "Sat, 26 Dec 2026 15:00:00 GMT"},
             ["--timestamp", "-9223372036854775808"], None),
            ("a server error", {"shift": 3600, "status": 503}, [], None),
        ]
        for name, answer, options, note in cases:
            with self.subTest(name):
                status, _, err = self.send(refusing(**answer), *options)
                self.assertEqual(status, 1, err)
                if note is None:
                    self.assertNotIn("server's", err)
                    continue
                sent = Handler.timestamps[0]
                self.assertIn("tqoauth: " + note.format(date=http_date(sent + answer["shift"])),
                              err)

    def test_dates_that_are_no_imf_fixdate_are_ignored(self):
        # Each far from any clock of today's, so that a Date read would be noted.
        cases = [  # (Date, its seconds since 1970 (calendar.timegm), or None: unreadable)
            ("Sun, 06 Nov 1994 08:49:37 GMT", 784111777),  # RFC 7231's example
            ("Tue, 29 Feb 2000 12:00:00 GMT", 951825600),  # a leap day
            ("Sat, 31 Dec 2016 23:59:60 GMT", 1483228800),  # a leap second
            ("Sunday, 06-Nov-94 08:49:37 GMT", None),  # RFC 850
            ("Sun Nov  6 08:49:37 1994", None),  # asctime
            ("Mon, 06 Nov 1994 08:49:37 GMT", None),  # another day's name
            ("Sun, 06 nov 1994 08:49:37 GMT", None),
            ("Sun, 06 Nov 1994 08:49:37 UTC", None),
            ("Sun, 6 Nov 1994 08:49:37 GMT", None),
            ("Sun, 06 Nov 1994 24:00:00 GMT", None),
            ("Sun, 06 Nov 1994 08:60:00 GMT", None),
            ("Sun, 06 Nov 1994 08:49:61 GMT", None),
            ("Thu, 31 Nov 1994 08:49:37 GMT", None),
            ("Thu, 29 Feb 1900 08:49:37 GMT", None),  # no leap year
            ("Sun, 06 Nov 1994 08:49:37 GMT ", None),
            ("soon", None),
        ]
        for date, seconds in cases:
            with self.subTest(date):
                status, _, err = self.send(refusing(date=date))
                self.assertEqual(status, 1, err)
                if seconds is None:
                    self.assertNotIn("server's", err)
                else:
                    self.assertIn("your clock is %d s ahead of the server's (Date: %s)" % (
                        Handler.timestamps[0] - seconds, date), err)

    def test_acceptable_timestamps_shown_as_utc_times(self):
        sent = 1798300000
        window = "oauth_acceptable_timestamps=%d-%d"
        cases = [  # (body, where the timestamp sent lies, or None)
            (window % (sent + 100, sent + 700), "100 s before that"),
            ("oauth_problem=timestamp_refused&" + window % (sent - 700, sent - 100),
             "100 s after that"),
            (window % (sent, sent), "within that"),
            (window % (sent + 700, sent + 100), None),
            ("oauth_acceptable_timestamps=%d" % sent, None),
            ("oauth_acceptable_timestamps=-%d" % sent, None),
            ("oauth_acceptable_timestamps=x-%d" % sent, None),
            ("oauth_acceptable_timestamps=0-99999999999999999", None),  # no year holds it
            ("oauth_problem=timestamp_refused", None),
        ]
        for body, where in cases:
            with self.subTest(body):
                status, _, err = self.send(refusing(body=body), "--timestamp", str(sent))
                self.assertEqual(status, 1, err)
                if where is None:
                    self.assertNotIn("accepts", err)
                    continue
                low, high = (int(end) for end in body.split("=")[-1].split("-"))
                self.assertIn("tqoauth: the server accepts oauth_timestamp from %s to %s; the "
                              "one sent (%s) lies %s\n" % (utc(low), utc(high), utc(sent), where),
                              err)

    def test_offset_passes_a_provider_whose_clock_is_ahead(self):
        status, _, err = self.send("/shifted")
        self.assertEqual(status, 1, err)
        suggested = re.search(r"--timestamp-offset (\d+) signs with the server's time", err)
        self.assertIsNotNone(suggested, err)
        self.assertLessEqual(abs(int(suggested.group(1)) - PROVIDER_AHEAD), 2)
        status, _, err = self.send("/shifted", "--timestamp-offset", suggested.group(1))
        self.assertEqual(status, 0, err)

    def test_offset_signs_the_shifted_time(self):
        status, out, err = self.run_command(["sign"] + CONSUMER + [
            "--timestamp-offset", "-7200", "https://example.com/"])
        self.assertEqual(status, 0, err)
        signed = {"sign": sent_timestamp({"Authorization": out})}
        self.send(refusing(), "--timestamp-offset", "-7200")
        signed["send"] = Handler.timestamps[0]
        self.authorize(refusing(), "/unused", "--timestamp-offset", "-7200")
        signed["authorize"] = Handler.timestamps[0]
        for command, timestamp in signed.items():
            with self.subTest(command):
                self.assertLessEqual(abs(timestamp - (time.time() - 7200)), 5)

    def test_offsets_beyond_ten_years_or_with_timestamp_refused(self):
        ten_years = 315576000
        cases = [  # (options, exit status)
            (["--timestamp-offset", str(ten_years)], 0),
            (["--timestamp-offset", str(-ten_years)], 0),
            (["--timestamp-offset", str(ten_years + 1)], 2),
            (["--timestamp-offset", str(-ten_years - 1)], 2),
            (["--timestamp-offset", "1.5"], 2),
            (["--timestamp-offset", "0x10"], 2),
            (["--timestamp-offset", "-9223372036854775808"], 2),
            (["--timestamp-offset", ""], 2),
            (["--timestamp", "1798300000", "--timestamp-offset", "3"], 2),
        ]
        for options, expected in cases:
            with self.subTest(" ".join(options)):
                status, _, err = self.run_command(["sign"] + CONSUMER + options +
                                                  ["https://example.com/"])
                self.assertEqual(status, expected, err)

    def test_authorize_shows_the_refusal(self):
        long_body = "x" * 2000
        cases = [  # (request-token path, access-token path, lines the refusal shows)
            ("/temporary", refusing(body="oauth_problem=token_rejected" + RETITLE),
             "tqoauth: the access-token endpoint answered HTTP 401: "
             "oauth_problem=token_rejected\\x1b]0;OWNED\\x07\n"),
            ("/temporary", refusing(body=long_body),
             "tqoauth: the access-token endpoint answered HTTP 401: " + "x" * 1024 + "...\n"),
            (refusing(status=400), "/unused",
             "tqoauth: the request-token endpoint answered HTTP 400\n"),
            (refusing(shift=3600), "/unused",
             "tqoauth: the request-token endpoint answered HTTP 401\ntqoauth: your clock is "
             "3600 s behind the server's (Date: {date}); --timestamp-offset 3600 signs with the "
             "server's time\n"),
        ]
        for request_token, access_token, shown in cases:
            with self.subTest(shown[:80]):
                status, _, err = self.authorize(request_token, access_token)
                self.assertEqual(status, 1, err)
                self.assertIn(shown.format(date=http_date(Handler.timestamps[-1] + 3600)), err)
                self.assertNotIn("\x1b", err)

    def test_authorize_verbose_shows_requests_and_answers(self):
        status, _, err = self.authorize("/temporary", refusing(body="no"), "-v",
                                        "--signature-method", "PLAINTEXT")
        self.assertEqual(status, 1, err)
        for line in ["* Signature base string: POST&" + quote(self.base + "/temporary", safe=""),
                     "> POST " + self.base + "/temporary",
                     "< HTTP 200", "< Content-Length: %d" % len(TEMPORARY),
                     "> POST " + self.base + refusing(body="no"),
                     "< HTTP 401"]:
            self.assertIn("\n" + line, "\n" + err)
        authorizations = re.findall(r"^> Authorization: OAuth .*$", err, re.MULTILINE)
        self.assertEqual(len(authorizations), 2, err)
        self.assertIn('oauth_token="temporary"', authorizations[1])
        self.assertTrue(all('oauth_signature="****"' in line for line in authorizations), err)
        self.assertNotIn(SECRET, err)


if __name__ == "__main__":
    TQOAUTH = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
