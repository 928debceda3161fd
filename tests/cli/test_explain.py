"""sign --explain against a provider: --server-base-string names how the provider's base string
differs from ours and what to change; --server-signature finds the variant of the signing that
gives the provider's signature. The provider's side is built by python3-oauthlib's signature
functions, independently of the command.

Usage: test_explain.py PATH-TO-tqoauth
"""
import json
import os
import subprocess
import sys
import tempfile
import types
import unittest

try:
    from oauthlib.oauth1.rfc5849 import signature as peer
except ImportError:
    peer = None

TQOAUTH = None
# RFC 5849 section 1.2.
PHOTOS = "photos.example.net/photos?file=vacation.jpg&size=original"
PUBLISHED_SIGNATURE = "MdpQcU8iPSUjWoN/UDMsK2sui9I="
SECRETS = {"TQOAUTH_CONSUMER_SECRET": "kd94hf93k423kf44",
           "TQOAUTH_TOKEN_SECRET": "pfkkdhi9sl3r4s00"}
REQUEST = ["--consumer-key", "dpf43f3p2l4k3l03", "--token", "nnch734d00sl2jdk",
           "--nonce", "chapoH", "--timestamp", "137131202"]
QUERY = [("file", "vacation.jpg"), ("size", "original")]
PATH_A_PLUS_B = "/photos?file=vacation.jpg&size=original&title=a+b"


def run(args, stdin=None):
    environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
    environment.update(SECRETS)
    return subprocess.run([TQOAUTH, "sign"] + REQUEST + args, capture_output=True,
                          env=environment, input=stdin, timeout=60)


def provider_base_string(uri, extra=(), method="GET", version=True, normalize_uri=True,
                         legacy=False):
    """The base string the provider rebuilt for the photos request received at `uri`; with
    `legacy`, the parameters joined as written, unencoded, as a provider that signs the pieces
    of the request as it received them."""
    parameters = list(QUERY) + list(extra) + [
        ("oauth_consumer_key", "dpf43f3p2l4k3l03"), ("oauth_token", "nnch734d00sl2jdk"),
        ("oauth_signature_method", "HMAC-SHA1"), ("oauth_timestamp", "137131202"),
        ("oauth_nonce", "chapoH")] + ([("oauth_version", "1.0")] if version else [])
    normalized = ("&".join(sorted(name + "=" + value for name, value in parameters)) if legacy
                  else peer.normalize_parameters(parameters))
    return peer.signature_base_string(
        method, peer.base_string_uri(uri) if normalize_uri else uri, normalized)


def provider_signature(*args, **kwargs):
    client = types.SimpleNamespace(client_secret=SECRETS["TQOAUTH_CONSUMER_SECRET"],
                                   resource_owner_secret=SECRETS["TQOAUTH_TOKEN_SECRET"])
    return peer.sign_hmac_sha1_with_client(provider_base_string(*args, **kwargs), client)


def explained(args, stdin=None):
    result = run(["--explain"] + args, stdin=stdin)
    assert result.returncode == 0, result.stderr
    return result.stdout.decode()


@unittest.skipIf(peer is None, "python3-oauthlib is not installed")
class ServerBaseString(unittest.TestCase):
    def test_each_provider_habit_is_named_with_its_change(self):
        cases = [
            ("http rebuilt by a proxy", ["https://" + PHOTOS],
             provider_base_string("http://" + PHOTOS),
             "scheme", "sign http://" + PHOTOS + " instead"),
            ("a mount prefix", ["http://photos.example.net/api/photos?file=vacation.jpg"
                                "&size=original"],
             provider_base_string("http://" + PHOTOS),
             "path", "sign without the /api prefix"),
            ("a default port kept", ["--legacy", "https://photos.example.net:443/photos"
                                     "?file=vacation.jpg&size=original"],
             provider_base_string("https://" + PHOTOS),
             "port", "leave the :443 out of the URL: sign https://" + PHOTOS),
            ("+ for a space", ["http://" + PHOTOS + "&title=My+Photo"],
             provider_base_string("http://" + PHOTOS, [("title", "My+Photo")]),
             "value_encoding", "a space as %20"),
            ("a body not read", ["-d", "title=Sunset", "http://" + PHOTOS],
             provider_base_string("http://" + PHOTOS, method="POST"),
             "body_parameters", "the provider did not read the form body"),
            ("oauth_version left out", ["http://" + PHOTOS],
             provider_base_string("http://" + PHOTOS, version=False),
             "version", "sign with --no-version"),
        ]
        for name, args, theirs, kind, change in cases:
            with self.subTest(name=name):
                text = explained(["--server-base-string", theirs] + args)
                self.assertIn("Provider base string:  " + theirs, text)
                self.assertIn(change, text)
                document = json.loads(run(["--json", "--server-base-string", theirs] + args)
                                      .stdout)
                self.assertEqual(document["provider_base_string"], theirs)
                self.assertEqual([d["kind"] for d in document["differences"]], [kind])
                self.assertIn(change, document["differences"][0]["advice"])
                self.assertIn("Difference:            " + document["differences"][0]["detail"],
                              text)

    def test_equal_base_strings_blame_the_secrets(self):
        theirs = provider_base_string("http://" + PHOTOS)
        with tempfile.NamedTemporaryFile() as file:
            file.write(theirs.encode() + b"\n")
            file.flush()
            for given, stdin in [(theirs, None), ("@" + file.name, None),
                                 ("@-", theirs.encode())]:
                with self.subTest(given=given):
                    text = explained(["--server-base-string", given, "http://" + PHOTOS],
                                     stdin=stdin)
                    self.assertIn("The base strings are equal: the secrets differ", text)
        document = json.loads(run(["--json", "--server-base-string", theirs,
                                   "http://" + PHOTOS]).stdout)
        self.assertEqual(document["differences"], [])

    def test_unreadable_base_string_file_is_bad_input(self):
        with tempfile.TemporaryDirectory() as folder:
            for given in ["@" + os.path.join(folder, "none"), "@" + folder]:
                result = run(["--explain", "--server-base-string", given, "http://" + PHOTOS])
                self.assertEqual(result.returncode, 2, given)

    def test_base_string_and_body_cannot_both_come_from_standard_input(self):
        for body in [["-d", "@-"], ["--data-binary", "@-"], ["--data-urlencode", "a@-"]]:
            result = run(["--server-base-string", "@-"] + body + ["http://" + PHOTOS], stdin=b"x")
            self.assertEqual(result.returncode, 2, body)
            self.assertIn(b"both read standard input", result.stderr, body)
        # One of them from standard input is fine.
        result = run(["--server-base-string", "@-", "-d", "a=1", "http://" + PHOTOS], stdin=b"x")
        self.assertEqual(result.returncode, 0, result.stderr)


@unittest.skipIf(peer is None, "python3-oauthlib is not installed")
class ServerSignature(unittest.TestCase):
    def test_the_published_request_matches_as_signed(self):
        self.assertEqual(provider_signature("http://" + PHOTOS, version=False),
                         PUBLISHED_SIGNATURE)
        # As published, and percent-encoded as the Authorization header carries it.
        for given in [PUBLISHED_SIGNATURE, "MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D"]:
            text = explained(["--no-version", "--server-signature", given, "http://" + PHOTOS])
            self.assertIn("is the one of the request as signed here", text)

    def test_the_search_names_the_variant_the_provider_used(self):
        http = "http://" + PHOTOS
        cases = [
            ("oauth_version", [http],
             provider_signature(http, version=False), "sign with --no-version"),
            ("normalization", ["--no-version", "--legacy", http + "&title=a+b"],
             provider_signature(http, [("title", "a b")], version=False),
             "sign with --rfc5849"),
            ("scheme", ["--no-version", "https://" + PHOTOS],
             provider_signature(http, version=False),
             "the provider signed the URL with http: sign " + http),
            ("default port", ["--no-version", http],
             provider_signature("http://photos.example.net:80/photos", version=False,
                                normalize_uri=False),
             "keeps the default port 80 in its base string: sign "
             "http://photos.example.net:80/photos?file=vacation.jpg&size=original"),
            # A value that the two normalizations sign apart keeps them from matching here.
            ("default port", ["--no-version", "http://photos.example.net:80" + PATH_A_PLUS_B],
             provider_signature("http://photos.example.net:80/photos", [("title", "a b")],
                                version=False, normalize_uri=False),
             "sign http://photos.example.net:80" + PATH_A_PLUS_B + " with --legacy"),
            ("default port", ["--no-version", "--legacy",
                              "http://photos.example.net:80" + PATH_A_PLUS_B],
             provider_signature(http, [("title", "a+b")], version=False, legacy=True),
             "leave the :80 out of the URL: sign http://photos.example.net" + PATH_A_PLUS_B),
            ("trailing slash", ["--no-version", http],
             provider_signature("http://photos.example.net/photos/", version=False),
             "sign http://photos.example.net/photos/?file=vacation.jpg&size=original"),
            ("form body", ["--no-version", "-d", "title=Sunset", http],
             provider_signature(http, method="POST", version=False),
             "the provider did not read the form body"),
            ("realm", ["--no-version", "--realm", "Photos", http],
             provider_signature(http, [("realm", "Photos")], version=False),
             "sign without --realm"),
            ("oauth_version and scheme", ["https://" + PHOTOS],
             provider_signature(http, version=False), "--no-version; and the provider "
             "signed the URL with http"),
            # The parameters placed in the URL are no part of the request re-signed.
            ("scheme", ["--no-version", "--placement", "query", "https://" + PHOTOS],
             provider_signature(http, version=False), "sign " + http + " or"),
        ]
        for variant, args, theirs, change in cases:
            with self.subTest(args=args):
                text = explained(["--server-signature", theirs] + args)
                self.assertIn("Matching variant:      " + variant + "\n", text)
                self.assertIn(change, text)
                document = json.loads(run(["--json", "--server-signature", theirs] + args)
                                      .stdout)
                self.assertEqual(document["provider_signature"], theirs)
                self.assertEqual(document["signature_search"]["variant"], variant)

    def test_no_variant_blames_the_secrets_nonce_or_timestamp(self):
        text = explained(["--server-signature", "AAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                          "http://" + PHOTOS])
        self.assertRegex(text, r"none of [1-9][0-9]* variants gives AAAAAAAAAAAAAAAAAAAAAAAAAAA=: "
                               r"the secrets, the nonce or the timestamp differ")

    def test_a_body_from_standard_input_cannot_be_signed_again(self):
        result = run(["--explain", "--server-signature", PUBLISHED_SIGNATURE, "--placement",
                      "body", "-d", "@-", "http://" + PHOTOS], stdin=b"title=Sunset")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(b"not from standard input", result.stderr)

    def test_nonce_and_timestamp_must_be_given(self):
        environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
        for dropped in ["--nonce", "--timestamp"]:
            args = list(REQUEST)
            del args[args.index(dropped):args.index(dropped) + 2]
            result = subprocess.run(
                [TQOAUTH, "sign", "--explain", "--server-signature", PUBLISHED_SIGNATURE] +
                args + ["http://" + PHOTOS], capture_output=True, env=environment, timeout=60)
            self.assertEqual(result.returncode, 2, dropped)
            self.assertIn(b"needs --nonce and --timestamp", result.stderr)


if __name__ == "__main__":
    TQOAUTH = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
