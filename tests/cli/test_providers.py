"""tqoauth providers and --provider: the list shows every entry of providers.json; sign takes
each preset's signature method, placement and oauth_version, under the options given; the
X/Twitter preset signs the worked example of X's "Creating a signature" to its published
signature; a preset that needs a realm, and an unknown name, are refused; authorize takes the
preset's endpoints. A copy of the command beside a data folder of its own reads that folder's
providers.json, and refuses a malformed one.

Usage: test_providers.py PATH-TO-tqoauth
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TQOAUTH = None
HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "..", "..", "tools", "tqoauth", "providers.json")) as data:
    PROVIDERS = json.load(data)

# X's "Creating a signature" example and the signature it publishes.
TWITTER_EXAMPLE = [
    "--consumer-key", "xvz1evFS4wEEPTGEFPHBog",
    "--token", "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb",
    "--nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg", "--timestamp", "1318622958",
    "-d", "status=Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%20OAuth%20request%21",
    "https://api.twitter.com/1.1/statuses/update.json?include_entities=true"]
TWITTER_SECRETS = {"TQOAUTH_CONSUMER_SECRET": "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
                   "TQOAUTH_TOKEN_SECRET": "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"}
TWITTER_SIGNATURE = "hCtSmYh+iHYCEqBWrE7C7hYmtUk="
REQUEST = ["--consumer-key", "key", "--nonce", "n", "--timestamp", "1",
           "https://api.example.com/items"]
TEMPORARY = b"oauth_token=temporary&oauth_token_secret=ts&oauth_callback_confirmed=true"


def run(args, command=None, secrets=None):
    """The command with an empty configuration folder and standard input."""
    config = tempfile.mkdtemp(prefix="tqoauth-providers-")
    environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
    environment.update(secrets or {"TQOAUTH_CONSUMER_SECRET": "cs"})
    environment["XDG_CONFIG_HOME"] = config
    try:
        return subprocess.run([command or TQOAUTH] + args, capture_output=True, text=True,
                              env=environment, input="", timeout=60)
    finally:
        shutil.rmtree(config)


def signed(args, secrets=None):
    result = run(["sign", "--json"] + args, secrets=secrets)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


class Listing(unittest.TestCase):
    def test_every_entry_is_listed_with_its_preset(self):
        result = run(["providers"])
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = {line.split()[0]: line for line in result.stdout.splitlines()[1:]}
        self.assertEqual(sorted(lines), sorted(entry["name"] for entry in PROVIDERS))
        for entry in PROVIDERS:
            shown = [entry["title"], entry.get("signature_method", "-"),
                     entry.get("placement", "-"), entry["documentation"]]
            for text in shown:
                self.assertIn(text, lines[entry["name"]])


class Sign(unittest.TestCase):
    def test_the_twitter_preset_signs_the_published_example(self):
        document = signed(["--provider", "twitter"] + TWITTER_EXAMPLE, TWITTER_SECRETS)
        self.assertEqual(document["signature"], TWITTER_SIGNATURE)

    def test_each_preset_sets_method_placement_and_version(self):
        for entry in PROVIDERS:
            with self.subTest(entry["name"]):
                realm = ["--realm", "1234567"] if entry.get("realm") == "required" else []
                document = signed(["--provider", entry["name"]] + realm + REQUEST)
                self.assertEqual(document["signature_method"],
                                 entry.get("signature_method", "HMAC-SHA1"))
                self.assertEqual(document["placement"], entry.get("placement", "header"))
                self.assertEqual("oauth_version" in document["base_string"],
                                 entry.get("include_version", True))

    def test_options_given_win_over_the_preset(self):
        cases = [
            ("twitter", ["--signature-method", "HMAC-SHA256"], "signature_method", "HMAC-SHA256"),
            ("woocommerce", ["--placement", "header"], "placement", "header"),
            ("twitter", ["--legacy"], "normalization", "legacy"),
        ]
        for name, options, field, expected in cases:
            with self.subTest(name=name, options=options):
                document = signed(["--provider", name] + options + REQUEST)
                self.assertEqual(document[field], expected)

    def test_a_preset_that_needs_a_realm_is_refused_without_one(self):
        result = run(["sign", "--provider", "netsuite"] + REQUEST)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--realm", result.stderr)
        document = signed(["--provider", "netsuite", "--realm", "1234567"] + REQUEST)
        self.assertIn('realm="1234567"', document["authorization"])

    def test_an_unknown_provider_is_refused_with_the_known_names(self):
        for command in (["sign"] + REQUEST, ["send"] + REQUEST,
                        ["authorize", "--consumer-key", "key"]):
            with self.subTest(command[0]):
                result = run(command[:1] + ["--provider", "nobody"] + command[1:])
                self.assertEqual(result.returncode, 2)
                self.assertIn("nobody", result.stderr)
                for entry in PROVIDERS:
                    self.assertIn(entry["name"], result.stderr)


class TokenEndpoint(BaseHTTPRequestHandler):
    """Answers every request with temporary credentials and keeps the Authorization headers."""
    authorizations = []

    def do_POST(self):
        TokenEndpoint.authorizations.append(self.headers.get("Authorization", ""))
        self.send_response(200)
        self.send_header("Content-Length", str(len(TEMPORARY)))
        self.end_headers()
        self.wfile.write(TEMPORARY)

    def log_message(self, *args):
        pass


class Authorize(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ThreadingHTTPServer(("127.0.0.1", 0), TokenEndpoint)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = "http://127.0.0.1:%d" % cls.server.server_port

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()

    def authorize(self, *options):
        """The flow up to the verifier, which never comes: standard input is empty."""
        folder = tempfile.mkdtemp(prefix="tqoauth-providers-")
        self.addCleanup(shutil.rmtree, folder)
        TokenEndpoint.authorizations.clear()
        return run(["authorize", "--consumer-key", "key", "--callback", "oob",
                    "--credentials", os.path.join(folder, "tokens")] + list(options))

    def test_the_presets_authorize_url_is_shown_for_the_local_temporary_token(self):
        result = self.authorize("--provider", "twitter",
                                "--request-token-url", self.base + "/request_token")
        self.assertIn("Open this URL to authorize: "
                      "https://api.twitter.com/oauth/authorize?oauth_token=temporary",
                      result.stdout)
        self.assertIn("no verifier", result.stderr)

    def test_the_preset_signs_the_flow_under_the_options_given(self):
        cases = [
            (["--provider", "netsuite", "--realm", "1234567"], "HMAC-SHA256"),
            (["--provider", "netsuite", "--realm", "1234567", "--signature-method",
              "HMAC-SHA1"], "HMAC-SHA1"),
        ]
        for options, method in cases:
            with self.subTest(options):
                self.authorize("--request-token-url", self.base + "/request_token",
                               "--authorize-url", self.base + "/authorize",
                               "--access-token-url", self.base + "/access_token", *options)
                header = TokenEndpoint.authorizations[0]
                self.assertIn('oauth_signature_method="%s"' % method, header)
                self.assertIn('realm="1234567"', header)

    def test_what_neither_the_options_nor_the_preset_give_is_refused_before_any_request(self):
        cases = [
            (["--provider", "netsuite", "--request-token-url", "http://127.0.0.1:9/"],
             "--realm"),
            (["--provider", "netsuite", "--realm", "1234567"], "--request-token-url"),
            (["--provider", "etrade"], "--authorize-url"),
            (["--request-token-url", "http://127.0.0.1:9/", "--authorize-url",
              "http://127.0.0.1:9/"], "--access-token-url"),
        ]
        for options, missing in cases:
            with self.subTest(options):
                result = self.authorize(*options)
                self.assertEqual(result.returncode, 2)
                self.assertIn(missing, result.stderr)
                self.assertEqual(TokenEndpoint.authorizations, [])


class InstalledData(unittest.TestCase):
    """A copy of the command in PREFIX/bin reads PREFIX/share/tqoauth/providers.json."""

    def command_beside(self, entries):
        self.prefix = prefix = tempfile.mkdtemp(prefix="tqoauth-prefix-")
        self.addCleanup(shutil.rmtree, prefix)
        os.makedirs(os.path.join(prefix, "bin"))
        os.makedirs(os.path.join(prefix, "share", "tqoauth"))
        command = shutil.copy(TQOAUTH, os.path.join(prefix, "bin", "tqoauth"))
        with open(os.path.join(prefix, "share", "tqoauth", "providers.json"), "w") as data:
            json.dump(entries, data)
        return command

    def test_the_installed_list_is_read_and_its_normalization_applied(self):
        command = self.command_beside([{"name": "example", "title": "Example",
                                        "documentation": "https://example.com/",
                                        "normalization": "legacy"}])
        listed = run(["providers"], command)
        self.assertEqual([line.split()[0] for line in listed.stdout.splitlines()[1:]],
                         ["example"])
        for options, normalization in [([], "legacy"), (["--rfc5849"], "rfc5849")]:
            with self.subTest(options):
                result = run(["sign", "--json", "--provider", "example"] + options + REQUEST,
                             command)
                self.assertEqual(json.loads(result.stdout)["normalization"], normalization)
        # The flow signs its first leg, shown with -v, before that leg's connection is refused.
        unreachable = "http://127.0.0.1:9/"
        flow = run(["authorize", "--provider", "example", "-v", "--consumer-key", "key",
                    "--callback", "oob", "--credentials", os.path.join(self.prefix, "tokens"),
                    "--request-token-url", unreachable, "--authorize-url", unreachable,
                    "--access-token-url", unreachable, "--max-time", "10"], command)
        self.assertIn("* Normalization: legacy", flow.stderr)

    def test_a_malformed_entry_is_an_error_that_names_it(self):
        entry = {"name": "example", "title": "Example", "documentation": "https://example.com/"}
        cases = [
            ({"placement": "url"}, "placement"),
            ({"normalization": "none"}, "normalization"),
            ({"realm": "optional"}, "realm"),
            ({"name": None}, "providers.json"),
        ]
        for change, named in cases:
            with self.subTest(change):
                result = run(["providers"], self.command_beside([dict(entry, **change)]))
                self.assertEqual(result.returncode, 4)
                self.assertIn(named, result.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    TQOAUTH = sys.argv.pop(1)
    unittest.main()
