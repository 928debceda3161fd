"""Compares tqoauth's base strings and HMAC-SHA1 signatures with python3-oauthlib's.

In the default normalization the requests use parameters in RFC 3986 canonical form (names that are not prefixes of each
other, upper-case escapes, no "+"), where tqoauth's whole-piece normalization and oauthlib's
RFC 5849 normalization must agree. Non-form bodies stay out: oauthlib adds oauth_body_hash
to them, an extension this library does not implement. In RFC 5849 normalization a table of
non-canonical requests must sign exactly alike, with no exclusions.
The token flow (callbacks with reserved characters, verifiers, provider parameters, no
oauth_version) and the three placements are checked twice: oauthlib, acting as the provider,
must compute the signature tqoauth sent, and oauthlib's client with the same options must send
the same parameters (the request's own in order, the protocol ones as a set); the query
placement after a lone "?" is checked so in the default normalization too.
Every signature method (HMAC-SHA1/256/512, RSA-SHA1/256/512 with the test key, PLAINTEXT) is
compared in both normalizations, JSON bodies with oauth_body_hash included.
Usage: oauthlib_differential.py [EMULATOR ...] PATH-TO-sign_table
"""
import base64
import hashlib
import os
import subprocess
import sys
from urllib.parse import parse_qsl, quote, unquote, urlparse

from oauthlib.oauth1 import Client
from oauthlib.oauth1.rfc5849 import signature, utils

FORM = "application/x-www-form-urlencoded"
TWITTER = ("xvz1evFS4wEEPTGEFPHBog", "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
           "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb",
           "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE")
PHOTOS = ("dpf43f3p2l4k3l03", "kd94hf93k423kf44", "nnch734d00sl2jdk", "pfkkdhi9sl3r4s00")
NO_TOKEN = ("key", "secret", None, None)

# (method, url, content type, body, credential)
REQUESTS = [
    ("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", None, None,
     PHOTOS),
    ("GET", "https://api.example.com/1.1/statuses/home_timeline.json"
     "?count=20&include_entities=true&since_id=12345", None, None, TWITTER),
    ("GET", "http://example.com/search?q=caf%C3%A9%20cr%C3%A8me&page=2", None, None, NO_TOKEN),
    ("GET", "http://example.com/no-query", None, None, TWITTER),
    ("GET", "https://example.com:8443/a/b?x=%2F%3F%26", None, None, PHOTOS),
    ("GET", "http://example.com:8080/?z=last&a=first", None, None, NO_TOKEN),
    ("GET", "http://user:pass@example.com/private?id=7", None, None, PHOTOS),
    ("DELETE", "https://api.example.com/items/42?force=true", None, None, TWITTER),
    ("DELETE", "http://example.com/items/42", None, None, NO_TOKEN),
    ("POST", "https://api.twitter.com/1/statuses/update.json?include_entities=true", FORM,
     "status=Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%20OAuth%20request%21", TWITTER),
    ("POST", "http://example.com/form", FORM, "b=2&c=%E2%82%AC&d=", PHOTOS),
    ("POST", "http://example.com:9000/form?q=1", FORM, "x=~%2A", NO_TOKEN),
    ("PUT", "http://example.com:8080/resource?b=2", FORM, "a=1&c=%E2%82%AC", PHOTOS),
    ("PUT", "https://user@example.com/resource", FORM, "name=value", TWITTER),
]
ODD_KEYS = ("key with space&=", "s&cret +%", "tok/+?=", "t/s=~")

# Every kind of input where the default normalization differs from RFC 5849's.
RFC5849_REQUESTS = [
    ("POST", "http://example.com/update", FORM, "status=Hello+World%21", PHOTOS),
    ("GET", "http://example.com/flags?flag&x=1", None, None, NO_TOKEN),
    ("GET", "http://example.com/p?a10=3&a1=2&a=1", None, None, PHOTOS),
    ("GET", "http://example.com/p?p=%2f%c3%a9&Q=%7e", None, None, TWITTER),
    ("GET", "http://example.com/p?q=wow!&s=*'()&t=$,;:@/?", None, None, PHOTOS),
    ("GET", "http://example.com/p?x=1", None, None, ODD_KEYS),
    ("GET", "http://Example.com:80/p?x=1", None, None, PHOTOS),
    ("GET", "https://h.example:443/p", None, None, PHOTOS),
    ("GET", "https://h.example:8443/p", None, None, PHOTOS),
    ("GET", "HTTP://API.Example.COM/Items?a=1", None, None, TWITTER),
    ("post", "http://example.com/form", FORM, "b=2&a=1", PHOTOS),
    ("delete", "http://example.com/items/7?force=yes", None, None, NO_TOKEN),
    ("GET", "http://example.com/p?a=1&a=2&a=1", None, None, PHOTOS),
    ("POST", "http://example.com/p?e=", FORM, "a=&b=", PHOTOS),
    ("POST", "http://example.com/p?%C3%A9=%E2%82%AC", FORM, "name=caf%C3%A9+cr%c3%a8me", PHOTOS),
    ("POST", "http://example.com/p?a=1&a=1", FORM, "a=1", TWITTER),
    ("PUT", "http://example.com/r", FORM, "z=%2B&y=+", PHOTOS),
    ("PATCH", "http://example.com/r?q=1", FORM, "q=1&r=%20", NO_TOKEN),
    ("POST", "http://user:pw@example.com:8080/p", FORM, "a=1", PHOTOS),
]
# The token flow and the placements: (method, url, content type, body, credential, options),
# signed in RFC 5849 normalization. Options as sign_table takes them.
CALLBACKS = ["oob", "http://printer.example.com/ready",
             "https://client.example/cb?state=a%2Fb&next=/home!*'()",
             "https://client.example:8443/c b;p=1?x=[1]&y=@:$,+"]
TOKEN_FLOW_REQUESTS = (
    [("POST", "https://photos.example.net/initiate", None, None, NO_TOKEN, ["callback=" + c])
     for c in CALLBACKS]
    + [("POST", "https://photos.example.net/token", None, None, PHOTOS,
        ["verifier=hfdp7dh39dks9884"]),
       ("POST", "https://photos.example.net/token", None, None, PHOTOS,
        ["verifier=a b+c/d", "param=oauth_session_handle=h/1"]),
       # oauthlib decodes header values of oauth_ parameters only, so provider parameters that
       # need encoding are compared in the query, where it decodes them all.
       ("GET", "http://example.com/p?x=1", None, None, PHOTOS,
        ["param=xoauth_requestor_id=user@example.com", "param=xoauth_scope=read write",
         "placement=query"]),
       ("GET", "http://example.com/p?x=1", None, None, PHOTOS,
        ["param=xoauth_requestor_id=user-7", "param=oauth_session_handle=a b"]),
       ("GET", "http://example.com/p?x=1", None, None, PHOTOS, ["noversion"]),
       ("POST", "https://photos.example.net/initiate", None, None, NO_TOKEN,
        ["noversion", "callback=oob", "realm=Photos"])]
    + [(method, url, content_type, body, credential, options + ["placement=" + placement])
       for placement in ["header", "query", "body"]
       for method, url, content_type, body, credential, options in [
           ("POST", "http://example.com/form?q=1", FORM, "a=1&b=caf%C3%A9", PHOTOS,
            ["callback=http://c.example/ready?x=1"]),
           ("PUT", "https://example.com/r", FORM, "z=%2B", TWITTER, []),
           ("POST", "https://example.com/r?a=2", FORM, "", NO_TOKEN, ["verifier=v"])]]
    + [("GET", "http://example.com/p?b=2&a=1#frag", None, None, PHOTOS, ["placement=query"]),
       ("DELETE", "https://example.com/items/7", None, None, TWITTER, ["placement=query"])])
# The same checks in the default normalization, on requests where it signs as RFC 5849 does: a
# URL ending in a lone "?" takes the protocol parameters as its whole query.
LEGACY_FLOW_REQUESTS = [
    ("GET", "http://example.com/r?", None, None, PHOTOS, ["placement=query"]),
    ("DELETE", "https://example.com/items/7?#frag", None, None, NO_TOKEN, ["placement=query"]),
]
SIGNATURE_TYPES = {"header": "AUTH_HEADER", "query": "QUERY", "body": "BODY"}

# Every signature method, in both normalizations, on canonical requests (where the two agree)
# and on JSON bodies with oauth_body_hash, which oauthlib's client adds to every body that is
# not a form, hashed with SHA-1 whatever the method.
METHODS = ["HMAC-SHA1", "HMAC-SHA256", "HMAC-SHA512", "RSA-SHA1", "RSA-SHA256", "RSA-SHA512",
           "PLAINTEXT"]
KEYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vectors", "keys")
RSA_KEY = os.path.join(KEYS, "rsa2048-pkcs8.pem")
METHOD_REQUESTS = [
    ("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", None, None,
     PHOTOS, []),
    ("POST", "https://api.example.com/1/update?x=1", FORM, "status=caf%C3%A9", TWITTER, []),
    ("POST", "https://api.example.com/payments", "application/json",
     '{"amount": "10.00", "currency": "EUR"}', PHOTOS, ["bodyhash"]),
    ("PUT", "https://api.example.com/items/7?v=2", "application/json", "[]", NO_TOKEN,
     ["bodyhash"]),
]
NONCE = "d1b2c3a4e5f60718293a4b5c6d7e8f90"
TIMESTAMP = "1700000000"


def oauthlib_base_string(method, uri, content_type, body, headers):
    """The base string oauthlib builds for a request as sent, reading the body only when it is
    a form."""
    is_form = content_type is not None and content_type.split(";")[0] == FORM
    params = signature.collect_parameters(
        uri_query=urlparse(uri).query, body=body if is_form else None, headers=headers,
        exclude_oauth_signature=True)
    return signature.signature_base_string(
        method, signature.base_string_uri(uri), signature.normalize_parameters(params))


def oauthlib_client_signs(request, method="HMAC-SHA1"):
    """oauthlib's client with `method`: (base string, signature, its oauth_body_hash)."""
    req_method, url, content_type, body, credential = request
    key, secret, token, token_secret = credential
    rsa_key = open(RSA_KEY).read() if method.startswith("RSA-") else None
    client = Client(key, client_secret=secret, resource_owner_key=token,
                    resource_owner_secret=token_secret, signature_method=method,
                    rsa_key=rsa_key, nonce=NONCE, timestamp=TIMESTAMP)
    headers = {"Content-Type": content_type} if content_type else {}
    uri, signed_headers, signed_body = client.sign(url, req_method, body, headers)
    base = oauthlib_base_string(req_method, uri, content_type, signed_body, signed_headers)
    auth = dict(utils.parse_authorization_header(signed_headers["Authorization"]))
    return base, unquote(auth["oauth_signature"]), unquote(auth.get("oauth_body_hash", ""))


def table_line(request, mode, options=()):
    method, url, content_type, body, credential = request
    fields = [method, url, content_type or "-", body if body is not None else "-"]
    fields += [value if value is not None else "-" for value in credential]
    fields += [NONCE, TIMESTAMP, mode] + list(options)
    return "\t".join(fields)


def option_values(options):
    values = {}
    for option in options:
        name, _, value = option.partition("=")
        values.setdefault(name, value)
    return values


def oauthlib_verifies(request, signed_url, signed_body, authorization):
    """The signature oauthlib computes, as a provider does, for the request tqoauth sent."""
    method, _, content_type, _, credential = request
    _, secret, _, token_secret = credential
    headers = {"Authorization": authorization} if authorization != "-" else {}
    body = signed_body if signed_body != "-" else None
    base = oauthlib_base_string(method, signed_url, content_type, body, headers)
    return base, signature.sign_hmac_sha1(base, secret, token_secret)


def sent_pairs(signed_url, signed_body, authorization):
    """Every parameter tqoauth sent: (other pairs in order, protocol pairs as a dict)."""
    pairs = utils.parse_authorization_header(authorization) if authorization != "-" else []
    pairs = [(n, unquote(v)) for n, v in pairs if n != "realm"]
    pairs += parse_qsl(urlparse(signed_url).query, keep_blank_values=True)
    if signed_body not in ("-", ""):
        pairs += parse_qsl(signed_body, keep_blank_values=True)
    others = [(n, v) for n, v in pairs if not n.startswith("oauth_")]
    return others, dict((n, v) for n, v in pairs if n.startswith("oauth_"))


def oauthlib_client_sends(request, options):
    """What oauthlib's client sends for the same request: (base URL, other pairs, protocol)."""
    method, url, content_type, body, credential = request
    key, secret, token, token_secret = credential
    values = option_values(options)
    client = Client(key, client_secret=secret, resource_owner_key=token,
                    resource_owner_secret=token_secret, callback_uri=values.get("callback"),
                    verifier=values.get("verifier"), realm=values.get("realm"),
                    signature_type=SIGNATURE_TYPES[values.get("placement", "header")],
                    nonce=NONCE, timestamp=TIMESTAMP)
    headers = {"Content-Type": content_type} if content_type else {}
    uri, signed_headers, signed_body = client.sign(url, method, body, headers)
    others, protocol = sent_pairs(uri, signed_body or "-",
                                  signed_headers.get("Authorization", "-"))
    return uri.split("?")[0], others, protocol


def expected_body_hash(method, body):
    digest = {"256": hashlib.sha256, "512": hashlib.sha512}.get(method[-3:], hashlib.sha1)
    return base64.b64encode(digest(body.encode()).digest()).decode()


def compare_methods(cases, lines):
    """Failures among the signature-method cases: equal to oauthlib's client, with the body
    hash compared exactly for the SHA-1 methods and computed here for the others."""
    failures = 0
    for (request, mode, method, options), line in zip(cases, lines):
        fields = line.split("\t")
        label = f"{method} ({mode}) {request[0]} {request[1]}"
        if fields[0] == "error":
            failures += 1
            print(f"TQOAUTH REFUSES {label}: {fields[1]}")
            continue
        our_base, our_signature = fields[:2]
        their_base, their_signature, their_hash = oauthlib_client_signs(request, method)
        if method == "PLAINTEXT" and "bodyhash" in options:
            # The extension gives PLAINTEXT no body hash, oauthlib adds one: the signatures,
            # which never depend on the base string, must still agree.
            if our_signature != their_signature:
                failures += 1
                print(f"MISMATCH {label}: {our_signature} {their_signature}")
            continue
        if "bodyhash" in options and their_hash and not method.endswith("SHA1"):
            ours_hash = quote(quote(expected_body_hash(method, request[3]), safe=""), safe="")
            theirs_hash = quote(quote(their_hash, safe=""), safe="")
            if ours_hash not in our_base:
                failures += 1
                print(f"BODY HASH MISSING {label}: {our_base}")
                continue
            # The digests differ by design; everything else must be equal.
            if our_base.replace(ours_hash, theirs_hash) != their_base:
                failures += 1
                print(f"MISMATCH {label}\n  ours:     {our_base}\n  oauthlib: {their_base}")
            continue
        if (our_base, our_signature) != (their_base, their_signature):
            failures += 1
            print(f"MISMATCH {label}\n  ours:     {our_base} {our_signature}"
                  f"\n  oauthlib: {their_base} {their_signature}")
    return failures


def compare_token_flow(cases, lines):
    """Failures among the token-flow cases: oauthlib must verify what tqoauth sent and, where
    its client has the same options, send the same parameters."""
    failures = 0
    for (request, options, mode), line in zip(cases, lines):
        fields = line.split("\t")
        label = f"({mode}) {request[0]} {request[1]} {' '.join(options)}"
        if fields[0] == "error":
            failures += 1
            print(f"TQOAUTH REFUSES {label}: {fields[1]}")
            continue
        our_base, our_signature, url, body, authorization = fields
        others, protocol = sent_pairs(url, body, authorization)
        their_base, their_signature = oauthlib_verifies(request[:5], url, body, authorization)
        if (our_base, our_signature) != (their_base, their_signature) or \
                protocol.get("oauth_signature") != our_signature:
            failures += 1
            print(f"VERIFY MISMATCH {label}\n  ours:     {our_base} {our_signature}"
                  f"\n  oauthlib: {their_base} {their_signature}")
            continue
        names = {option.partition("=")[0] for option in options}
        if names & {"param", "noversion"}:
            continue  # options oauthlib's client does not have
        their_url, their_others, their_protocol = oauthlib_client_sends(request[:5], options)
        if (url.split("?")[0].split("#")[0], others, protocol) != \
                (their_url.split("#")[0], their_others, their_protocol):
            failures += 1
            print(f"CLIENT MISMATCH {label}\n  ours:     {url} {body} {others} {protocol}"
                  f"\n  oauthlib: {their_url} {their_others} {their_protocol}")
    return failures


def main():
    cases = [(request, "legacy") for request in REQUESTS]
    cases += [(request, "rfc5849") for request in RFC5849_REQUESTS]
    flow = [(request[:5], request[5], "rfc5849") for request in TOKEN_FLOW_REQUESTS]
    flow += [(request[:5], request[5], "legacy") for request in LEGACY_FLOW_REQUESTS]
    methods = [(request[:5], mode, method, request[5])
               for request in METHOD_REQUESTS for mode in ["legacy", "rfc5849"]
               for method in METHODS]
    method_lines = [table_line(request, mode, options + ["method=" + method] +
                               (["rsakey=" + RSA_KEY] if method.startswith("RSA-") else []))
                    for request, mode, method, options in methods]
    table = "\n".join([table_line(request, mode) for request, mode in cases] +
                      [table_line(request, mode, options) for request, options, mode in flow] +
                      method_lines)
    ours = subprocess.run(sys.argv[1:], input=table + "\n", capture_output=True, text=True,
                          check=True)
    lines = ours.stdout.splitlines()
    failures = compare_token_flow(flow, lines[len(cases):len(cases) + len(flow)])
    failures += compare_methods(methods, lines[len(cases) + len(flow):])
    for (request, mode), line in zip(cases, lines):
        our_base, our_signature = line.split("\t")[:2]
        try:
            their_base, their_signature, _ = oauthlib_client_signs(request)
        except ValueError as error:
            failures += 1
            print(f"OAUTHLIB REFUSES ({mode}) {request[0]} {request[1]}: {error}")
            continue
        if (our_base, our_signature) != (their_base, their_signature):
            failures += 1
            print(f"MISMATCH ({mode}) {request[0]} {request[1]}\n  ours:     {our_base} {our_signature}"
                  f"\n  oauthlib: {their_base} {their_signature}")
    total = len(cases) + len(flow) + len(methods)
    if len(lines) != total:
        failures += 1
        print(f"expected {total} lines, got {len(lines)}")
    print(f"{total - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
