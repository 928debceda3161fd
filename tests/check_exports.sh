#!/bin/sh
# Checks that the shared library exports the public interface and none of its internals.
set -eu
library=$1
symbols=$(nm -D --defined-only -C "$library" | awk '{ $1 = ""; $2 = ""; print }')
fail=0
for expected in 'tqoauth::urlEncodedString' 'tqoauth::TQCredential::signingKey' \
    'tqoauth::TQHMAC_SHA1Signer::signatureForText' 'tqoauth::TQPlainTextSigner::signatureForText' \
    'tqoauth::URL::parse' 'tqoauth::URLRequest::setHeaderField' \
    'tqoauth::TQURLRequestSigner::TQURLRequestSigner' 'tqoauth::TQNonceKey' 'tqoauth::oauth_version'; do
    if ! printf '%s\n' "$symbols" | grep -qF "$expected"; then
        echo "missing export: $expected"
        fail=1
    fi
done
leaked=$(printf '%s\n' "$symbols" | grep -E 'tqoauth::detail|uri[A-Z]|EVP_|OSSL_' || true)
if [ -n "$leaked" ]; then
    echo "internal symbols exported:"
    printf '%s\n' "$leaked"
    fail=1
fi
exit $fail
