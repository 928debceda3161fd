"""Behaviour of the tqoauth command: the sign contract, errors, exit codes, and send against a
real OAuth 1.0 provider (provider.py, python3-oauthlib) on 127.0.0.1.

Usage: test_tqoauth.py PATH-TO-tqoauth
"""
import base64
import ctypes
import json
import os
import select
import socket
import stat
import struct
import subprocess
import sys
import hashlib
import importlib.util
import urllib.parse
import ssl
import tempfile
import threading
from http.server import ThreadingHTTPServer
import time
import unittest
import urllib.error
import urllib.request
from urllib.parse import unquote

TQOAUTH = None
HERE = os.path.dirname(os.path.abspath(__file__))
PHOTOS_URL = "http://photos.example.net/photos?file=vacation.jpg&size=original"
SECRETS = {"TQOAUTH_CONSUMER_SECRET": "test-client-secret",
           "TQOAUTH_TOKEN_SECRET": "test-token-secret"}
IDENTIFIERS = ["--consumer-key", "test-client-key", "--token", "test-token"]


# Profiles live in a folder of the tests' own, never in the user's configuration.
CONFIG_HOME = tempfile.mkdtemp(prefix="tqoauth-config-")


def command_environment(env=None):
    environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
    environment["XDG_CONFIG_HOME"] = CONFIG_HOME
    environment.update(env or {})
    return environment


def run(args, env=None, stdin=None):
    """Runs the command; `stdin` is bytes to feed it, or an open file to give it."""
    given = {"input": stdin} if stdin is None or isinstance(stdin, bytes) else {"stdin": stdin}
    return subprocess.run([TQOAUTH] + args, capture_output=True, env=command_environment(env),
                          timeout=60, **given)


def sign_json(args, env=None):
    result = run(["sign", "--json"] + args, env=env)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def header_entry(authorization, name):
    start = authorization.index(name + '="') + len(name) + 2
    return authorization[start:authorization.index('"', start)]


KEYS = os.path.join(HERE, "..", "vectors", "keys")
# A name that would retitle a terminal that echoed it raw.
HOSTILE_NAME = "\x1b]0;T\x07"


def private_copy(key_name, folder, name="key.pem"):
    """A copy of a test key that only its owner may read, as --rsa-key asks."""
    path = os.path.join(folder, name)
    with open(os.path.join(KEYS, key_name)) as source, open(path, "w") as copy:
        copy.write(source.read())
    os.chmod(path, 0o600)
    return path


class SilentListener:
    """A socket on 127.0.0.1 that never answers: tells whether the command connected at all."""

    def __enter__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(8)
        self.url = "http://127.0.0.1:%d/" % self.socket.getsockname()[1]
        return self

    def connected(self):
        self.socket.setblocking(False)
        try:
            connection, _ = self.socket.accept()
        except BlockingIOError:
            return False
        connection.close()
        return True

    def __exit__(self, *exception):
        self.socket.close()


class FolderWatch:
    """The names of the files opened in a folder, as inotify(7) reports them."""
    IN_OPEN = 0x20

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.descriptor = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.descriptor < 0 or libc.inotify_add_watch(
                self.descriptor, folder.encode(), self.IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify")

    def opened(self, wait):
        """The names opened since the last call, waiting up to `wait` seconds for the first."""
        if not select.select([self.descriptor], [], [], wait)[0]:
            return []
        data, names, offset = os.read(self.descriptor, 65536), [], 0
        while offset < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, offset)
            name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
            if mask & self.IN_OPEN and name:
                names.append(name)
            offset += 16 + length
        return names

    def close(self):
        os.close(self.descriptor)


class Sign(unittest.TestCase):
    def test_default_output_is_the_header_line(self):
        result = run(["sign", "--consumer-key", "k", "http://example.com/"],
                     env={"TQOAUTH_CONSUMER_SECRET": "s"})
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1)
        self.assertTrue(lines[0].startswith('Authorization: OAuth oauth_nonce="'), lines[0])

    def test_json_contract_for_the_published_example(self):
        # OAuth Core 1.0 Appendix A.5.
        document = sign_json(
            ["--consumer-key", "dpf43f3p2l4k3l03", "--token", "nnch734d00sl2jdk",
             "--nonce", "kllo9940pd9333jh", "--timestamp", "1191242096", PHOTOS_URL],
            env={"TQOAUTH_CONSUMER_SECRET": "kd94hf93k423kf44",
                 "TQOAUTH_TOKEN_SECRET": "pfkkdhi9sl3r4s00"})
        self.assertEqual(set(document), {"method", "url", "headers", "body_base64",
                                         "authorization", "normalized_parameters",
                                         "base_string", "signature", "signature_method",
                                         "normalization", "placement", "body_hash",
                                         "protocol_parameters"})
        self.assertEqual(document["normalization"], "rfc5849")
        self.assertEqual(document["signature_method"], "HMAC-SHA1")
        self.assertEqual(document["placement"], "header")
        self.assertEqual(document["protocol_parameters"], [])
        self.assertEqual(document["method"], "GET")
        self.assertEqual(document["url"], PHOTOS_URL)
        self.assertIsNone(document["body_base64"])
        self.assertEqual(document["headers"], [["Authorization", document["authorization"]]])
        self.assertEqual(document["signature"], "tR3+Ty81lMeYAr/Fid0kMTYa/WM=")
        self.assertTrue(document["base_string"].startswith(
            "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26"))
        self.assertEqual(header_entry(document["authorization"], "oauth_signature"),
                         "tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D")

    def test_data_builds_a_form_post_and_headers_keep_their_order(self):
        document = sign_json(["-H", "X-First: 1", "-H", "X-Second:\t two", "-d", "a=1",
                              "-d", "b=2", "--nonce", "n", "--timestamp", "1",
                              "http://example.com/"])
        self.assertEqual(document["method"], "POST")
        self.assertEqual(base64.b64decode(document["body_base64"]), b"a=1&b=2")
        self.assertEqual([name for name, _ in document["headers"]],
                         ["X-First", "X-Second", "Content-Type", "Authorization"])
        self.assertEqual(document["headers"][1], ["X-Second", "two"])
        self.assertEqual(document["headers"][2][1], "application/x-www-form-urlencoded")
        self.assertIn("a=1&b=2&oauth_consumer_key=", document["normalized_parameters"])
        # Joined as curl joins them: an empty -d still takes its "&".
        joined = sign_json(["-d", "", "-d", "a=1", "http://example.com/"])
        self.assertEqual(base64.b64decode(joined["body_base64"]), b"&a=1")

    def test_given_content_type_wins_and_method_is_kept(self):
        document = sign_json(["-X", "PUT", "-H", "content-type: text/plain", "-d", "a=1",
                              "http://example.com/"])
        self.assertEqual(document["method"], "PUT")
        self.assertEqual(document["headers"][0], ["content-type", "text/plain"])
        self.assertNotIn("a=1", document["normalized_parameters"])

    def test_data_binary_file_is_sent_exactly_without_a_header(self):
        with tempfile.NamedTemporaryFile() as body:
            body.write(b"\x00\xffline\r\n")
            body.flush()
            document = sign_json(["--data-binary", "@" + body.name, "http://example.com/"])
        self.assertEqual(base64.b64decode(document["body_base64"]), b"\x00\xffline\r\n")
        self.assertEqual([name for name, _ in document["headers"]], ["Authorization"])

    def test_data_file_drops_line_breaks_like_curl(self):
        with tempfile.NamedTemporaryFile() as body:
            body.write(b"a=1\r\n&b=2\n")
            body.flush()
            document = sign_json(["-d", "@" + body.name, "http://example.com/"])
        self.assertEqual(base64.b64decode(document["body_base64"]), b"a=1&b=2")

    def test_empty_app_id_is_applied(self):
        document = sign_json(["--app-id", "", "http://example.com/p"])
        self.assertEqual(document["url"], "http://example.com/p?application_id=")

    def test_timestamps_as_given(self):
        for given, expected in [("nan", "0"), ("-1.9", "-1"), ("2147483648", "2147483648")]:
            document = sign_json(["--timestamp", given, "http://example.com/"])
            self.assertEqual(header_entry(document["authorization"], "oauth_timestamp"), expected)

    def test_warns_and_still_signs_without_a_signature(self):
        for method in ["RSA-SHA1", "7"]:
            result = run(["sign", "--json", "--signature-method", method, "http://example.com/"],
                         env={"TQOAUTH_CONSUMER_SECRET": "s"})
            self.assertEqual(result.returncode, 0)
            self.assertIn(b"no signature", result.stderr)
            document = json.loads(result.stdout)
            self.assertIsNone(document["signature"])
            self.assertEqual(header_entry(document["authorization"], "oauth_signature"), "")
        result = run(["sign", "--legacy", "--signature-method", "PLAINTEXT",
                      "https://example.com/"])
        self.assertIn(b"PLAINTEXT without a consumer secret", result.stderr)

    def test_warns_about_plaintext_over_http(self):
        result = run(["sign", "--signature-method", "plaintext", "http://example.com/"],
                     env={"TQOAUTH_CONSUMER_SECRET": "s"})
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"PLAINTEXT over plain http", result.stderr)
        self.assertIn(b'oauth_signature="s%26"', result.stdout)

    def test_never_prints_a_secret(self):
        secrets = {"TQOAUTH_CONSUMER_SECRET": "consumer-SECRET-1",
                   "TQOAUTH_TOKEN_SECRET": "token-SECRET-2"}
        for extra in [[], ["--explain"], ["--json"]]:
            result = run(["sign", "--token", "t", "http://example.com/?a=1"] + extra, env=secrets)
            self.assertEqual(result.returncode, 0)
            output = result.stdout + result.stderr
            self.assertNotIn(b"SECRET", output, extra)

    def test_explain_labels_each_step(self):
        result = run(["sign", "--explain", "http://example.com/"])
        text = result.stdout.decode()
        for label in ["Signature method:      HMAC-SHA1", "Normalization:         RFC 5849",
                      "Placement:             header", "Normalized parameters:",
                      "Signature base string:", "Signature:", "Authorization:"]:
            self.assertIn(label, text)

    def test_rfc5849_mode_and_realm(self):
        result = run(["sign", "--explain", "--rfc5849", "--realm", "Photos API",
                      "HTTP://Example.COM:80/p?b=+&a"])
        text = result.stdout.decode()
        self.assertIn("Normalization:         RFC 5849", text)
        self.assertIn("Signature base string: GET&http%3A%2F%2Fexample.com%2Fp&a%3D%26b%3D%2520%26",
                      text)
        self.assertIn('Authorization:         OAuth realm="Photos%20API", oauth_nonce="', text)
        document = sign_json(["--rfc5849", "http://example.com/"])
        self.assertEqual(document["normalization"], "rfc5849")


class SigningOptions(unittest.TestCase):
    def test_protocol_options_reach_the_signature_and_the_output(self):
        base = ["--consumer-key", "k", "--nonce", "n", "--timestamp", "1"]
        env = {"TQOAUTH_CONSUMER_SECRET": "s"}
        document = sign_json(base + ["--callback", "http://c.example/r?x=1", "--verifier", "v 1",
                                     "--oauth-param", "xoauth_scope=read", "--no-version",
                                     "http://example.com/"], env=env)
        self.assertEqual(document["normalized_parameters"],
                         "oauth_callback=http%3A%2F%2Fc.example%2Fr%3Fx%3D1&oauth_consumer_key=k&"
                         "oauth_nonce=n&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1&"
                         "oauth_verifier=v%201&xoauth_scope=read")
        self.assertEqual(document["protocol_parameters"],
                         [["oauth_callback", "http://c.example/r?x=1"], ["oauth_verifier", "v 1"],
                          ["xoauth_scope", "read"]])
        self.assertNotIn("oauth_version", document["authorization"])

        in_query = run(["sign"] + base + ["--placement", "query", "http://example.com/p#f"],
                       env=env)
        self.assertEqual(in_query.returncode, 0, in_query.stderr)
        self.assertRegex(in_query.stdout.decode(),
                         r"^URL: +http://example.com/p\?oauth_nonce=n&.*oauth_signature=.*#f\n$")
        in_body = sign_json(base + ["--placement", "body", "-d", "a=1", "http://example.com/"],
                            env=env)
        self.assertIsNone(in_body["authorization"])
        self.assertTrue(base64.b64decode(in_body["body_base64"]).startswith(b"a=1&oauth_nonce=n&"))

        hashed = sign_json(base + ["--body-hash", "--data-binary", "Hello World!", "-H",
                                   "Content-Type: text/plain", "http://example.com/"], env=env)
        self.assertTrue(hashed["body_hash"])
        # Body hash extension, section 3.2: SHA-1 of "Hello World!".
        self.assertIn('oauth_body_hash="Lve95gjOVATpfV8EL5X4nxwjKHE%3D"', hashed["authorization"])

    def test_refused_protocol_options(self):
        for args in [["--oauth-param", "oauth_nonce=x"], ["--oauth-param", "realm=x"],
                     ["--oauth-param", "noequals"], ["--placement", "cookie"]]:
            with self.subTest(args=args):
                result = run(["sign"] + args + ["http://example.com/"])
                self.assertEqual(result.returncode, 2, result.stderr)

    def test_rsa_key_file_must_be_private(self):
        key = os.path.join(HERE, "..", "vectors", "keys", "rsa2048-pkcs8.pem")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "key.pem")
            with open(key) as source, open(path, "w") as copy:
                copy.write(source.read())
            os.chmod(path, 0o600)
            args = ["sign", "--json", "--signature-method", "RSA-SHA256", "--rsa-key", path,
                    "--consumer-key", "k", "http://example.com/"]
            signed = run(args)
            self.assertEqual(signed.returncode, 0, signed.stderr)
            self.assertEqual(json.loads(signed.stdout)["signature_method"], "RSA-SHA256")
            self.assertEqual(len(json.loads(signed.stdout)["signature"]), 344)
            os.chmod(path, 0o640)
            refused = run(args)
            self.assertEqual(refused.returncode, 2)
            self.assertIn(b"other users", refused.stderr)

    def test_weak_rsa_keys_are_shown_and_the_weakest_refused(self):
        # rsa1023-pkcs1.pem: openssl genrsa -traditional -out rsa1023-pkcs1.pem 1023; the
        # others as tests/vectors/Keys.h says.
        cases = [
            ("rsa1023-pkcs1.pem", 2, b"has only 1023 bits; keys under 1024 bits are refused"),
            ("rsa1024-pkcs1.pem", 0, b"warning: the RSA private key has only 1024 bits"),
            ("rsa2048-pkcs1.pem", 0, None),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for key, status, message in cases:
                with self.subTest(key=key):
                    result = run(["sign", "--signature-method", "RSA-SHA256", "--rsa-key",
                                  private_copy(key, folder), "--consumer-key", "k",
                                  "http://example.com/"])
                    self.assertEqual(result.returncode, status, result.stderr)
                    if message is None:
                        self.assertEqual(result.stderr, b"")
                    else:
                        self.assertIn(message, result.stderr)
            # send refuses the weak key before it connects anywhere.
            with SilentListener() as listener:
                result = run(["send", "--max-time", "5", "--signature-method", "RSA-SHA1",
                              "--rsa-key", private_copy("rsa1023-pkcs1.pem", folder),
                              "--consumer-key", "k", listener.url])
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(cases[0][2], result.stderr)
                self.assertFalse(listener.connected())


class Verify(unittest.TestCase):
    def test_verifies_what_sign_prints(self):
        env = {"TQOAUTH_CONSUMER_SECRET": "cs", "TQOAUTH_TOKEN_SECRET": "ts"}
        signed = run(["sign", "--json", "--consumer-key", "ck", "--token", "tk", "-d", "a=1",
                      "http://example.com/p?q=1"], env=env)
        self.assertEqual(signed.returncode, 0, signed.stderr)
        verified = run(["verify", "--request", "-", "--consumer-key", "ck"], env=env,
                       stdin=signed.stdout)
        self.assertEqual((verified.returncode, verified.stdout), (0, b"accepted\n"),
                         verified.stderr)
        replayed = run(["verify", "--request", "-"], env=dict(env, TQOAUTH_CONSUMER_SECRET="x"),
                       stdin=signed.stdout)
        self.assertEqual((replayed.returncode, replayed.stdout), (1, b"bad signature\n"))
        document = json.loads(signed.stdout)
        document["url"] = "http://example.com/p?q=2"
        tampered = run(["verify", "--request", "-"], env=env, stdin=json.dumps(document).encode())
        self.assertEqual(tampered.stdout, b"bad signature\n")
        stale = run(["verify", "--request", "-", "--now", "1"], env=env, stdin=signed.stdout)
        self.assertEqual(stale.stdout, b"stale timestamp\n")
        # The timestamp may be as far as the window from now, either way, and not a second more.
        timestamp = int(header_entry(document["authorization"], "oauth_timestamp"))
        cases = [("1000", 1000, b"accepted\n"), ("1000", -1000, b"accepted\n"),
                 ("1000", 1001, b"stale timestamp\n"), ("1000", -1001, b"stale timestamp\n"),
                 ("0", 0, b"accepted\n"), ("0", 1, b"stale timestamp\n")]
        for window, offset, answer in cases:
            with self.subTest(window=window, offset=offset):
                checked = run(["verify", "--request", "-", "--window", window,
                               "--now", str(timestamp + offset)], env=env, stdin=signed.stdout)
                self.assertEqual(checked.stdout, answer, checked.stderr)
        other = run(["verify", "--request", "-", "--consumer-key", "someone"], env=env,
                    stdin=signed.stdout)
        self.assertEqual(other.stdout, b"unknown consumer\n")


    def test_verifies_requests_oauthlib_signed(self):
        from oauthlib.oauth1 import Client
        env = {"TQOAUTH_CONSUMER_SECRET": "cs", "TQOAUTH_TOKEN_SECRET": "ts"}
        cases = [
            ("GET", "http://example.com/p?q=a+b", None, None, "HMAC-SHA1"),
            ("POST", "https://example.com/form", "application/x-www-form-urlencoded", "a=1&b=%2F",
             "HMAC-SHA256"),
            # oauthlib adds oauth_body_hash (SHA-1) to bodies that are no form.
            ("POST", "https://example.com/pay", "application/json", '{"amount": 1}', "HMAC-SHA1"),
            ("PUT", "https://example.com/pay", "application/json", '{"amount": 1}', "HMAC-SHA512"),
        ]
        for method, url, content_type, body, signature_method in cases:
            with self.subTest(method=method, url=url, signature=signature_method):
                client = Client("ck", client_secret="cs", resource_owner_key="tk",
                                resource_owner_secret="ts", signature_method=signature_method)
                headers = {"Content-Type": content_type} if content_type else {}
                uri, signed_headers, signed_body = client.sign(url, method, body, headers)
                document = {"method": method, "url": uri,
                            "headers": [[k, v] for k, v in signed_headers.items()],
                            "body_base64": base64.b64encode(signed_body.encode()).decode()
                            if signed_body is not None else None}
                verified = run(["verify", "--request", "-"], env=env,
                               stdin=json.dumps(document).encode())
                self.assertEqual(verified.stdout, b"accepted\n", verified.stderr)


    def test_request_without_a_token_is_checked_with_an_empty_token_secret(self):
        # A provider signs such a request's key as "consumer secret&": the token secret the
        # credentials also carry belongs to no token the request names.
        from oauthlib.oauth1 import Client
        uri, headers, _ = Client("ck", client_secret="cs").sign("http://example.com/p?q=1")
        by_oauthlib = json.dumps({"method": "GET", "url": uri,
                                  "headers": [[k, v] for k, v in headers.items()]}).encode()
        signed = run(["sign", "--json", "--consumer-key", "ck", "http://example.com/p?q=1"],
                     env={"TQOAUTH_CONSUMER_SECRET": "cs"})
        self.assertEqual(signed.returncode, 0, signed.stderr)
        with tempfile.TemporaryDirectory() as folder:
            credentials = os.path.join(folder, "credentials")
            with open(credentials, "w") as file:
                file.write("consumer_key = ck\nconsumer_secret = cs\ntoken = tk\n"
                           "token_secret = ts\n")
            os.chmod(credentials, 0o600)
            secrets = [("environment", [], {"TQOAUTH_CONSUMER_SECRET": "cs",
                                            "TQOAUTH_TOKEN_SECRET": "ts"}),
                       ("credentials file", ["--credentials", credentials], {})]
            for signer, request in [("oauthlib", by_oauthlib), ("tqoauth sign", signed.stdout)]:
                for source, args, env in secrets:
                    with self.subTest(signer=signer, secrets=source):
                        verified = run(["verify", "--request", "-"] + args, env=env,
                                       stdin=request)
                        self.assertEqual((verified.returncode, verified.stdout),
                                         (0, b"accepted\n"), verified.stderr)

    def test_request_and_public_key_files_follow_the_key_file_rules(self):
        # Regular files of a bounded size, as --rsa-key: 16 MiB for a request, 64 KiB for a
        # key. Neither holds a secret, so others may read them.
        request_limit, key_limit = 16 << 20, 64 << 10
        with tempfile.TemporaryDirectory() as folder:
            signed = run(["sign", "--json", "--signature-method", "RSA-SHA256", "--rsa-key",
                          private_copy("rsa2048-pkcs1.pem", folder), "--consumer-key", "ck",
                          "http://example.com/"])
            self.assertEqual(signed.returncode, 0, signed.stderr)

            def write(name, content, mode=0o644):
                path = os.path.join(folder, name)
                with open(path, "wb") as file:
                    file.write(content)
                os.chmod(path, mode)
                return path

            with open(os.path.join(KEYS, "rsa2048-public.pem"), "rb") as key:
                public_key = key.read()
            # Blank space after the JSON and after the PEM block reads as nothing more.
            request = write("request.json", signed.stdout.ljust(request_limit))
            key = write("key.pem", public_key.ljust(key_limit, b"\n"))
            fifo = os.path.join(folder, "fifo")
            os.mkfifo(fifo, 0o600)
            huge = os.path.join(folder, "huge")
            with open(huge, "w") as file:
                file.truncate(1 << 30)  # sparse: 1 GiB that takes no room
            accepted = run(["verify", "--request", request, "--rsa-public-key", key])
            self.assertEqual((accepted.returncode, accepted.stdout), (0, b"accepted\n"),
                             accepted.stderr)
            from_input = run(["verify", "--request", "-", "--rsa-public-key", key],
                             stdin=signed.stdout.ljust(request_limit))
            self.assertEqual(from_input.stdout, b"accepted\n", from_input.stderr)
            one_past = [
                ("request", write("request1.json", signed.stdout.ljust(request_limit + 1)),
                 key, b"larger than 16 MiB"),
                ("key", request, write("key1.pem", public_key.ljust(key_limit + 1, b"\n")),
                 b"larger than 64 KiB"),
            ]
            refused = one_past + [
                (what + " " + name, path if what == "request" else request,
                 path if what == "key" else key, message)
                for what in ["request", "key"]
                for name, path, message in [
                    ("folder", folder, b"not a regular file"),
                    ("FIFO without a writer", fifo, b"not a regular file"),
                    ("device", "/dev/zero", b"not a regular file"),
                    ("sparse 1 GiB", huge, b"larger than"),
                    ("missing", os.path.join(folder, "none"), b"No such file or directory"),
                ]
            ]
            for name, request_path, key_path, message in refused:
                with self.subTest(name=name):
                    result = run(["verify", "--request", request_path, "--rsa-public-key",
                                  key_path])
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(message, result.stderr)
                    self.assertEqual(result.stdout, b"")
            with open("/dev/zero", "rb") as zeros:
                endless = run(["verify", "--request", "-"], stdin=zeros)
            self.assertEqual(endless.returncode, 2, endless.stderr)
            self.assertIn(b"larger than 16 MiB", endless.stderr)
            over = run(["verify", "--request", "-"], stdin=signed.stdout.ljust(request_limit + 1))
            self.assertEqual(over.returncode, 2, over.stderr)


class Credentials(unittest.TestCase):
    def write(self, text, mode):
        handle = tempfile.NamedTemporaryFile("w", delete=False)
        handle.write(text)
        handle.close()
        os.chmod(handle.name, mode)
        self.addCleanup(os.unlink, handle.name)
        return handle.name

    def test_private_file_signs_like_the_environment(self):
        path = self.write("# test\nconsumer_key=ck\nconsumer_secret=cs\ntoken=tk\n"
                          "token_secret=ts\n", 0o600)
        args = ["--nonce", "n", "--timestamp", "1", "http://example.com/"]
        from_file = sign_json(["--credentials", path] + args)
        from_environment = sign_json(["--consumer-key", "ck", "--token", "tk"] + args,
                                     env={"TQOAUTH_CONSUMER_SECRET": "cs",
                                          "TQOAUTH_TOKEN_SECRET": "ts"})
        self.assertEqual(from_file["authorization"], from_environment["authorization"])
        overridden = sign_json(["--credentials", path] + args,
                               env={"TQOAUTH_CONSUMER_SECRET": "other"})
        self.assertNotEqual(overridden["signature"], from_file["signature"])
        # An option names the consumer over the file.
        renamed = sign_json(["--credentials", path, "--consumer-key", "other-key"] + args)
        self.assertEqual(header_entry(renamed["authorization"], "oauth_consumer_key"),
                         "other-key")
        # An empty secret in the environment is an empty secret, not an unset one.
        emptied = sign_json(["--credentials", path, "--signature-method", "PLAINTEXT"] + args,
                            env={"TQOAUTH_CONSUMER_SECRET": ""})
        self.assertEqual(emptied["signature"], "&ts")

    def test_reads_spaces_comments_and_the_token_endpoints_names(self):
        path = self.write("# from the provider\n\n  consumer_key = ck\nconsumer_secret=cs\n"
                          "\t# indented comment\noauth_token = tk\noauth_token_secret =ts\n",
                          0o600)
        args = ["--nonce", "n", "--timestamp", "1", "http://example.com/"]
        from_file = sign_json(["--credentials", path] + args)
        from_environment = sign_json(["--consumer-key", "ck", "--token", "tk"] + args,
                                     env={"TQOAUTH_CONSUMER_SECRET": "cs",
                                          "TQOAUTH_TOKEN_SECRET": "ts"})
        self.assertEqual(from_file["authorization"], from_environment["authorization"])

    def test_profiles_are_read_by_name_and_by_default(self):
        folder = os.path.join(CONFIG_HOME, "tqoauth")
        os.makedirs(folder, exist_ok=True)
        for name, key in [("work", "work-key"), ("default", "default-key")]:
            with open(os.path.join(folder, name), "w") as profile:
                profile.write("consumer_key = %s\nconsumer_secret = s\n" % key)
            os.chmod(os.path.join(folder, name), 0o600)
            self.addCleanup(os.unlink, os.path.join(folder, name))
        for args, key in [(["--profile", "work"], "work-key"), ([], "default-key")]:
            document = sign_json(args + ["http://example.com/"])
            self.assertEqual(header_entry(document["authorization"], "oauth_consumer_key"), key)
        # Names that reach outside the folder or a hidden file are refused, though a readable
        # profile waits at each path.
        os.makedirs(os.path.join(folder, "a"), exist_ok=True)
        self.addCleanup(os.rmdir, os.path.join(folder, "a"))
        for path in [os.path.join(CONFIG_HOME, "work"), os.path.join(folder, ".hidden"),
                     os.path.join(folder, "a", "b")]:
            with open(path, "w") as profile:
                profile.write("consumer_key = k\nconsumer_secret = s\n")
            os.chmod(path, 0o600)
            self.addCleanup(os.unlink, path)
        for name in ["../work", ".hidden", "a/b", ""]:
            result = run(["sign", "--profile", name, "http://example.com/"])
            self.assertEqual(result.returncode, 2, name)
            self.assertIn(b"a profile name is", result.stderr, name)

    def test_bad_files_are_refused_naming_the_line_but_not_its_text(self):
        secret = "s3cr3t-value-never-shown"
        cases = [
            ("duplicate", "consumer_key=a\nconsumer_key=b\n", b"line 2: consumer_key given twice"),
            ("unknown name", "consumer_key=a\n" + secret + "\x1b]0;x\x07=1\n", b"line 2: unknown name"),
            ("misplaced secret", secret + "\n", b"line 1: expected name = value"),
            ("quoted value", 'consumer_secret = "%s"\n' % secret, b"line 1: values are written"),
        ]
        for name, text, message in cases:
            with self.subTest(name=name):
                path = self.write(text, 0o600)
                result = run(["sign", "--credentials", path, "http://example.com/"])
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertNotIn(secret.encode(), result.stderr)
                self.assertNotIn(b"\x1b", result.stderr)

    def test_refuses_files_that_are_no_private_regular_file(self):
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "fifo")
            os.mkfifo(fifo, 0o600)
            huge = os.path.join(folder, "huge")
            with open(huge, "w") as file:
                file.truncate(1 << 30)  # sparse: 1 GiB that takes no room
            os.chmod(huge, 0o600)
            cases = [(folder, b"not a regular file"), (fifo, b"not a regular file"),
                     (huge, b"larger than 64 KiB")]
            if os.geteuid() == 0:
                foreign = os.path.join(folder, "foreign")
                with open(foreign, "w") as file:
                    file.write("consumer_secret=x\n")
                os.chmod(foreign, 0o600)
                os.chown(foreign, 65534, 65534)
                cases.append((foreign, b"belongs to another user"))
            for path, message in cases:
                with self.subTest(path=path):
                    result = run(["sign", "--credentials", path, "http://example.com/"])
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(message, result.stderr)
            missing = run(["sign", "--credentials", os.path.join(folder, "none"),
                           "http://example.com/"])
            self.assertIn(b"No such file or directory", missing.stderr)

    def test_refuses_a_file_others_can_read(self):
        for mode in [0o644, 0o640, 0o604]:
            with self.subTest(mode=oct(mode)):
                path = self.write("consumer_secret=cs\n", mode)
                result = run(["sign", "--credentials", path, "http://example.com/"])
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"other users", result.stderr)
                self.assertEqual(result.stdout, b"")


class BadInput(unittest.TestCase):
    def test_exit_status_2_with_one_line(self):
        cases = [
            ["sign", "http://exa mple.com/"],
            ["sign", "-H", "no colon", "http://example.com/"],
            ["sign", "-H", ": empty name", "http://example.com/"],
            ["sign", "-d", "@/nonexistent/file", "http://example.com/"],
            ["sign", "--bogus", "http://example.com/"],
            ["sign", "--consumer-secret", "s", "http://example.com/"],
            ["sign", "--signature-method", "MD5", "http://example.com/"],
            ["sign", "--timestamp", "yesterday", "http://example.com/"],
        ] + [
            # No limit hides behind any of these; a silent server would hang the command.
            ["send", "--max-time", seconds, "http://127.0.0.1:9/"]
            for seconds in ["-1", "0", "0.0009", "nan", "inf", "1e300", "9.3e15", "86401", "1s"]
        ] + [
            ["sign"],
            [],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(len(result.stderr.decode().strip().splitlines()), 1,
                                 result.stderr)

    def test_hostile_input_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [
                ("header name that is no token", ["-H", "X(A)@: v"]),
                ("header value with ^A", ["-H", "X-A: a\x01b"]),
                ("header value with ^K", ["-H", "X-A: a\x0bb"]),
                ("header value with ESC", ["-H", "X-A: \x1b[2J"]),
                ("-d of a folder", ["-d", "@" + folder]),
                ("--data-binary of a folder", ["--data-binary", "@" + folder]),
                ("-d of /proc/self/mem", ["-d", "@/proc/self/mem"]),
            ]
            for name, args in cases:
                with self.subTest(name=name):
                    result = run(["sign", "--consumer-key", "k"] + args + ["http://example.com/"])
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertNotIn(b"\x1b", result.stderr)
        result = run(["sign", "example.com/path"])
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"did you mean https://example.com/path?", result.stderr)
        result = run(["sign", "http://exa mple.com/\x1b]0;T\x07"])
        self.assertEqual(result.returncode, 2)
        self.assertNotIn(b"\x1b", result.stderr)

    def test_file_names_echoed_are_escaped(self):
        with tempfile.TemporaryDirectory() as folder:
            hostile_folder = os.path.join(folder, HOSTILE_NAME)
            os.mkdir(hostile_folder)
            missing = os.path.join(hostile_folder, "none")
            shared_key = private_copy("rsa2048-pkcs1.pem", hostile_folder)
            os.chmod(shared_key, 0o644)
            request = os.path.join(folder, "request.json")
            with open(request, "w") as file:
                json.dump({"url": "http://example.com/"}, file)
            url = "http://127.0.0.1:9/"
            cases = [
                ("--rsa-key missing", ["sign", "--rsa-key", missing, url]),
                ("--rsa-key others may read", ["sign", "--rsa-key", shared_key, url]),
                ("--rsa-key a folder", ["sign", "--rsa-key", hostile_folder, url]),
                ("verify --request", ["verify", "--request", missing]),
                ("verify --rsa-public-key", ["verify", "--request", request,
                                             "--rsa-public-key", missing]),
                ("-d", ["sign", "-d", "@" + missing, url]),
                ("--data-urlencode", ["sign", "--data-urlencode", "@" + missing, url]),
                ("--data-binary", ["sign", "--data-binary", "@" + missing, url]),
                ("-F", ["send"] + IDENTIFIERS + ["-F", "f=@" + missing, url]),
                ("-o", ["send"] + IDENTIFIERS + ["-o", missing + "/out", url]),
            ]
            for name, args in cases:
                with self.subTest(name=name):
                    result = run(args, env=SECRETS)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertNotIn(b"\x1b", result.stderr)
                    self.assertNotIn(b"\x07", result.stderr)
                    self.assertIn(b"\\x1b]0;T\\x07", result.stderr)

    def test_help_version_and_demo(self):
        self.assertEqual(run(["--help"]).returncode, 0)
        self.assertEqual(run(["send", "--help"]).returncode, 0)
        version = run(["--version"]).stdout
        for name in [b"tqoauth 0.", b"OpenSSL 3", b"uriparser ", b"libcurl "]:
            self.assertIn(name, version)
        unknown = run(["sign", "--bogus", "http://example.com/"])
        self.assertEqual(unknown.returncode, 2)
        self.assertIn(b"see tqoauth sign --help", unknown.stderr)
        completion = os.path.join(HERE, "..", "..", "tools", "tqoauth", "completion",
                                  "tqoauth.bash")
        self.assertEqual(subprocess.run(["bash", "-n", completion]).returncode, 0)
        demo = run(["demo"])
        self.assertEqual(demo.returncode, 0)
        self.assertIn(b"tR3+Ty81lMeYAr/Fid0kMTYa/WM=", demo.stdout)
        self.assertIn(b"matches the published one", demo.stdout)


class Send(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.provider = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "provider.py")], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True)
        line = cls.provider.stdout.readline()
        cls.base = "http://127.0.0.1:%d" % int(line.split()[1])

    @classmethod
    def tearDownClass(cls):
        cls.provider.stdin.close()
        cls.provider.wait(timeout=10)

    def send(self, args, env=SECRETS):
        return run(["send", "--max-time", "30"] + IDENTIFIERS + args, env=env)

    def seen(self, result):
        return json.loads(result.stdout)

    def test_provider_accepts_canonical_requests(self):
        cases = [
            ["-X", "GET", self.base + "/items?b=2&a=1"],
            ["-X", "DELETE", self.base + "/items/7?force=true"],
            ["-d", "status=Hello%20World%21&n=1", self.base + "/update?include=true"],
            ["-X", "PUT", "-d", "name=caf%C3%A9", self.base + "/resource?x=1"],
        ]
        for method in ["HMAC-SHA1", "PLAINTEXT"]:
            for args in cases:
                with self.subTest(method=method, args=args):
                    result = self.send(["--signature-method", method] + args)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(self.seen(result)["valid"])

    def test_rfc5849_default_signs_what_the_legacy_mode_cannot(self):
        cases = [
            ["-d", "status=Hello+World", self.base + "/update"],
            [self.base + "/search?q=wow!"],
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assertEqual(self.send(["--legacy"] + args).returncode, 1)
                self.assertEqual(self.send(args).returncode, 0)
                accepted = self.send(["--rfc5849", "--realm", "test"] + args)
                self.assertEqual(accepted.returncode, 0, accepted.stderr)
                self.assertTrue(self.seen(accepted)["valid"])

    def test_provider_rejects_wrong_secrets(self):
        for wrong in [{"TQOAUTH_CONSUMER_SECRET": "wrong"}, {"TQOAUTH_TOKEN_SECRET": "wrong"}]:
            with self.subTest(wrong=wrong):
                result = self.send([self.base + "/items?a=1"], env=dict(SECRETS, **wrong))
                self.assertEqual(result.returncode, 1)
                self.assertFalse(self.seen(result)["valid"])
                self.assertIn(b"401", result.stderr)

    def test_provider_rejects_a_tampered_query(self):
        signed = sign_json(IDENTIFIERS + [self.base + "/items?amount=10"], env=SECRETS)
        request = urllib.request.Request(self.base + "/items?amount=1000",
                                         headers={"Authorization": signed["authorization"]})
        with self.assertRaises(urllib.error.HTTPError) as caught:
            urllib.request.urlopen(request, timeout=30)
        self.assertEqual(caught.exception.code, 401)

    def test_sends_exactly_what_was_signed(self):
        url = self.base.replace("http://", "http://user:pw@") + "/a/../b?x=1"
        result = self.send(["-H", "X-Empty:", "-H", "X-Custom: v", url])
        self.assertEqual(result.returncode, 0, result.stderr)
        seen = self.seen(result)
        self.assertEqual(seen["path"], "/a/../b?x=1")
        self.assertTrue(seen["authorization"].startswith("OAuth "))
        names = [name.lower() for name, _ in seen["headers"]]
        self.assertEqual(sorted(names), ["authorization", "host", "user-agent", "x-custom",
                                         "x-empty"])

    def test_include_shows_status_and_redirects_are_not_followed(self):
        result = self.send(["-i", self.base + "/redirect"])
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.startswith(b"HTTP/1.0 302"), result.stdout)
        self.assertIn(b"Location: /elsewhere", result.stdout)
        self.assertIn(b"not following the redirect", result.stderr)

    def test_verbose_masks_plaintext_signature(self):
        result = self.send(["-v", "--signature-method", "PLAINTEXT", self.base + "/items"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b'oauth_signature="****"', result.stderr)
        self.assertIn(b"Signature base string: GET&", result.stderr)
        self.assertNotIn(b"test-client-secret", result.stderr)

    def test_network_error_exits_3(self):
        with socket.socket() as unused:
            unused.bind(("127.0.0.1", 0))
            port = unused.getsockname()[1]
        result = self.send(["http://127.0.0.1:%d/" % port])
        self.assertEqual(result.returncode, 3)
        self.assertEqual(len(result.stderr.decode().strip().splitlines()), 1)

    def test_refuses_other_schemes(self):
        for url in ["file:///etc/passwd", "/relative"]:
            result = self.send([url])
            self.assertEqual(result.returncode, 2)
        self.assertNotIn(b"root:", result.stdout)

    def test_refuses_requests_that_would_go_out_unsigned(self):
        url = self.base + "/items"
        cases = [
            ("no consumer key", [url], SECRETS, b"no consumer key"),
            ("unknown method", IDENTIFIERS + ["--signature-method", "7", url], SECRETS,
             b"no implementation"),
            ("RSA without a key", IDENTIFIERS + ["--signature-method", "RSA-SHA1", url],
             SECRETS, b"needs an RSA private key"),
            ("no consumer secret", IDENTIFIERS + [url], {"TQOAUTH_TOKEN_SECRET": "t"},
             b"no consumer secret"),
            ("token without secret", IDENTIFIERS + [url], {"TQOAUTH_CONSUMER_SECRET": "c"},
             b"a token without its secret"),
            ("own Authorization", IDENTIFIERS + ["-H", "Authorization: Basic eA==", url],
             SECRETS, b"would be replaced"),
        ] + [("timestamp " + t, IDENTIFIERS + ["--timestamp", t, url], SECRETS,
              b"signed 64-bit range") for t in ["nan", "inf", "-inf", "1e19"]]
        for name, args, env, message in cases:
            with self.subTest(name=name):
                result = run(["send", "--max-time", "30"] + args, env=env)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, b"")
                # sign shows the same request with a warning instead.
                shown = run(["sign"] + args, env=env)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertIn(b"warning: ", shown.stderr)

    def test_output_that_cannot_be_written_is_an_error(self):
        for args in [["sign"] + IDENTIFIERS + ["http://example.com/"], ["demo"],
                     ["send", "--max-time", "30"] + IDENTIFIERS + [self.base + "/items"]]:
            with self.subTest(args=args[0]):
                with open("/dev/full", "w") as full:
                    environment = {k: v for k, v in os.environ.items()
                                   if not k.startswith("TQOAUTH_")}
                    environment.update(SECRETS)
                    environment["XDG_CONFIG_HOME"] = CONFIG_HOME
                    result = subprocess.run([TQOAUTH] + args, stdout=full,
                                            stderr=subprocess.PIPE, env=environment, timeout=60)
                self.assertEqual(result.returncode, 23, result.stderr)
                self.assertIn(b"cannot write the output", result.stderr)

    def test_provider_accepts_real_requests_with_the_defaults(self):
        # Requests that users send as they are, which only RFC 5849 normalization signs as a
        # provider verifies; oauthlib's stock nonce check is on in the provider.
        port = self.base.rsplit(":", 1)[1]
        cases = [
            [self.base + "/search?q=a+b"],
            [self.base + "/search?flag"],
            [self.base + "/search?flag&x=1"],
            [self.base + "/search?a=1&a1=2"],
            [self.base + "/p?q=wow!&s=*'()"],
            [self.base + "/p?q=%2f%c3%a9"],
            [self.base + "/p?q=caf%C3%A9"],
            ["HTTP://127.0.0.1:%s/upper" % port],
            [self.base + "/p?e="],
            [self.base + "/p?a=1&a=1"],
            ["-d", "status=Hello+World", self.base + "/update"],
            ["-d", "flag", self.base + "/update"],
            ["-d", "b=2&a=1", self.base + "/update?c=3"],
            ["-d", "a=1", self.base + "/update?a=1"],
            ["-d", "x=%2B&y=+", self.base + "/update"],
            ["-X", "PUT", "-d", "name=caf%C3%A9", self.base + "/r"],
            ["-X", "PATCH", "-d", "q=1&r=%20", self.base + "/r?q=1"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = self.send(args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(self.seen(result)["valid"])

    def test_large_binary_body_streams_from_disk(self):
        size = 256 << 20
        with tempfile.NamedTemporaryFile() as body:
            body.truncate(size)
            environment = {k: v for k, v in os.environ.items() if not k.startswith("TQOAUTH_")}
            environment.update(SECRETS)
            environment["XDG_CONFIG_HOME"] = CONFIG_HOME
            process = subprocess.Popen(
                [TQOAUTH, "send", "--max-time", "60", "-s", "--data-binary", "@" + body.name,
                 "-H", "Content-Type: application/octet-stream"] + IDENTIFIERS +
                [self.base + "/upload"], stdout=subprocess.PIPE, env=environment)
            output = process.stdout.read()
            _, status, usage = os.wait4(process.pid, 0)
            self.assertEqual(os.waitstatus_to_exitcode(status), 0)
            seen = json.loads(output)
            self.assertTrue(seen["valid"])
            self.assertEqual(seen["body_length"], size)
            # ru_maxrss is in KiB: far below the 256 MiB the body would take in memory, also
            # under AddressSanitizer, whose own memory starts near 60 MiB.
            self.assertLess(usage.ru_maxrss, 128 * 1024)
            # With the body hash, hashed as it streams: the hash of 256 MiB of zeros.
            hashed = self.send(["-s", "--body-hash", "--data-binary", "@" + body.name, "-H",
                                "Content-Type: application/octet-stream", self.base + "/upload"])
            self.assertEqual(hashed.returncode, 0, hashed.stderr)
            expected = base64.b64encode(hashlib.sha1(bytes(size)).digest()).decode()
            self.assertIn('oauth_body_hash="%s"' % urllib.parse.quote(expected, safe=""),
                          self.seen(hashed)["authorization"])

    def test_curl_habits(self):
        url = self.base + "/items"
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "out.json")
            result = self.send(["-s", "-o", output, "-A", "probe/1", url])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout, b"")
            with open(output) as saved:
                seen = json.load(saved)
            self.assertIn(["User-Agent", "probe/1"], seen["headers"])
        default_agent = self.seen(self.send([url]))
        self.assertTrue(any(name == "User-Agent" and value.startswith("tqoauth/")
                            for name, value in default_agent["headers"]))

        encoded = self.seen(self.send(["--data-urlencode", "q=a b&c", "--data-urlencode",
                                       "=x/y", url]))
        self.assertTrue(encoded["valid"])
        self.assertEqual(encoded["body"], "q=a%20b%26c&x%2Fy")

        multipart = self.seen(self.send(["-F", "name=value", url]))
        self.assertTrue(multipart["valid"])
        self.assertIn('name="name"', multipart["body"])

        described = self.send(["--json", url])
        document = json.loads(described.stdout)
        self.assertEqual(document["status"], 200)
        self.assertTrue(json.loads(document["body"])["valid"])
        self.assertIn("Content-Type", [name for name, _ in document["headers"]])

        refused = self.send([url], env={"TQOAUTH_CONSUMER_SECRET": "wrong",
                                        "TQOAUTH_TOKEN_SECRET": "test-token-secret"})
        self.assertEqual(refused.returncode, 1)
        failed = self.send(["--fail", url], env={"TQOAUTH_CONSUMER_SECRET": "wrong",
                                                  "TQOAUTH_TOKEN_SECRET": "test-token-secret"})
        self.assertEqual(failed.returncode, 22)

    def test_echoed_server_text_is_escaped(self):
        result = self.send([self.base + "/retitle"])
        self.assertEqual(result.returncode, 1)
        self.assertNotIn(b"\x1b", result.stderr)
        self.assertIn(b"\\x1b]0;OWNED\\x07", result.stderr)

    def test_head_never_waits_for_a_body(self):
        for method in ["HEAD", "head"]:
            with self.subTest(method=method):
                started = time.monotonic()
                result = run(["send", "--max-time", "20", "-X", method, "-d", "a=1"] +
                             IDENTIFIERS + [self.base + "/items"], env=SECRETS)
                self.assertLess(time.monotonic() - started, 10)
                self.assertNotEqual(result.returncode, 3, result.stderr)

    def test_refuses_a_method_that_would_split_the_request_line(self):
        result = self.send(["-X", "GET X", self.base + "/items"])
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(b"cannot be sent", result.stderr)


    def test_streamed_upload_sends_the_bytes_it_hashed(self):
        # At the first open of the body file another file takes its name, while the command
        # runs: an upload that opened the name again would send other bytes than it hashed.
        size = 4 << 20
        with tempfile.TemporaryDirectory() as folder:
            body, other = os.path.join(folder, "body"), os.path.join(folder, "other")
            content = os.urandom(size)
            for path, data in [(body, content), (other, os.urandom(size))]:
                with open(path, "wb") as file:
                    file.write(data)
            watch = FolderWatch(folder)
            self.addCleanup(watch.close)
            process = subprocess.Popen(
                [TQOAUTH, "send", "--max-time", "30", "-s", "--body-hash", "--data-binary",
                 "@" + body, "-H", "Content-Type: application/octet-stream"] + IDENTIFIERS +
                [self.base + "/upload"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                env=command_environment(SECRETS))
            opens = []
            deadline = time.monotonic() + 60
            while process.poll() is None and time.monotonic() < deadline:
                for name in watch.opened(0.05):
                    if name == "body" and "body" not in opens:
                        os.rename(other, body)
                    opens.append(name)
            output, errors = process.communicate(timeout=60)
            opens += watch.opened(0)
        self.assertEqual(process.returncode, 0, errors)
        self.assertEqual(opens, ["body"])
        seen = json.loads(output)
        expected = base64.b64encode(hashlib.sha1(content).digest()).decode()
        self.assertEqual(seen["body_sha1"], expected)
        self.assertIn('oauth_body_hash="%s"' % urllib.parse.quote(expected, safe=""),
                      seen["authorization"])
        self.assertTrue(seen["valid"])

    def test_form_parts_that_cannot_go_out_as_signed_are_refused(self):
        with tempfile.TemporaryDirectory() as folder, SilentListener() as listener:
            cases = [
                ("-F of a folder", "send", ["-F", "f=@" + folder], b"is a folder"),
                # libcurl builds the multipart body after the signature.
                ("--body-hash with -F", "send", ["--body-hash", "-F", "a=b"], b"--body-hash"),
                ("--body-hash with -F, signed only", "sign", ["--body-hash", "-F", "a=b"],
                 b"--body-hash"),
            ]
            for name, command, args, message in cases:
                with self.subTest(name=name):
                    limit = ["--max-time", "5"] if command == "send" else []
                    result = run([command] + limit + IDENTIFIERS + args + [listener.url],
                                 env=SECRETS)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(message, result.stderr)
                    self.assertEqual(result.stdout, b"")
            self.assertFalse(listener.connected())

    def test_closed_standard_output_is_a_write_error(self):
        # libcurl's own descriptors would take the closed number, and the body would go there.
        def with_output_closed(args):
            return subprocess.run(
                [TQOAUTH, "send", "--max-time", "5"] + IDENTIFIERS + args,
                stderr=subprocess.PIPE, env=command_environment(SECRETS), timeout=60,
                preexec_fn=lambda: os.close(1))

        with SilentListener() as listener:
            for args in [[], ["-s"], ["-i"], ["--json"]]:
                with self.subTest(args=args):
                    result = with_output_closed(args + [listener.url])
                    self.assertEqual(result.returncode, 23, result.stderr)
                    self.assertIn(b"cannot write the output", result.stderr)
            self.assertFalse(listener.connected())
        # With -o, standard output is not needed.
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "out.json")
            saved = with_output_closed(["-s", "-o", output, self.base + "/items"])
            self.assertEqual(saved.returncode, 0, saved.stderr)
            with open(output) as file:
                self.assertTrue(json.load(file)["valid"])


class Https(unittest.TestCase):
    """send to a local HTTPS server whose certificate is self-signed."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tqoauth-tls-")
        cls.certificate = os.path.join(cls.folder, "cert.pem")
        key = os.path.join(cls.folder, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cls.certificate], check=True,
                       capture_output=True)
        found = importlib.util.spec_from_file_location("provider", os.path.join(HERE, "provider.py"))
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        module.Handler.scheme = "https"
        cls.server = ThreadingHTTPServer(("127.0.0.1", 0), module.Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cls.certificate, key)
        cls.server.socket = context.wrap_socket(cls.server.socket, server_side=True)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.url = "https://127.0.0.1:%d/items" % cls.server.server_port

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()

    def send(self, args, env=None):
        environment = dict(SECRETS)
        environment.update(env or {})
        return run(["send", "--max-time", "30", "-s"] + IDENTIFIERS + args + [self.url],
                   env=environment)

    def test_self_signed_is_refused_unless_trusted(self):
        self.assertEqual(self.send([]).returncode, 3)
        trusted = self.send(["--cacert", self.certificate])
        self.assertEqual(trusted.returncode, 0, trusted.stderr)
        bundle = self.send([], env={"CURL_CA_BUNDLE": self.certificate})
        self.assertEqual(bundle.returncode, 0, bundle.stderr)
        insecure = self.send(["-k"])
        self.assertEqual(insecure.returncode, 0, insecure.stderr)
        self.assertIn(b"--insecure", insecure.stderr)

    def test_certificate_file_names_are_escaped(self):
        missing = os.path.join(self.folder, HOSTILE_NAME)
        for name, args, env in [("--cacert", ["--cacert", missing], None),
                                ("CURL_CA_BUNDLE", [], {"CURL_CA_BUNDLE": missing})]:
            with self.subTest(name=name):
                result = self.send(args, env=env)
                self.assertEqual(result.returncode, 3, result.stderr)
                self.assertNotIn(b"\x1b", result.stderr)
                self.assertNotIn(b"\x07", result.stderr)
                self.assertIn(b"\\x1b]0;T\\x07", result.stderr)


if __name__ == "__main__":
    TQOAUTH = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
