#!/bin/sh
# Makes the test CA and the loopback server certificate it signs (test-only).
#   test-ca.pem      the CA's certificate (a client trusts it through FQ_HTTP_CA_FILE)
#   server.pem       certificate for 127.0.0.1, 127.0.0.2 and localhost, then the CA
#   server-key.pem   the server certificate's key
# The CA's key is thrown away: nothing else can be signed with it.
set -eu
cd "$(dirname "$0")"
days=10000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -new -newkey rsa:2048 -nodes -sha256 -days "$days" \
  -subj "/O=fernquill tests/CN=fernquill test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -addext "subjectKeyIdentifier=hash" \
  -keyout "$work/ca-key.pem" -out test-ca.pem

openssl req -new -newkey rsa:2048 -nodes -sha256 \
  -subj "/O=fernquill tests/CN=127.0.0.1" \
  -keyout server-key.pem -out "$work/server.csr"

cat > "$work/server.ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,IP:127.0.0.2,DNS:localhost
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EXT
openssl x509 -req -in "$work/server.csr" -CA test-ca.pem -CAkey "$work/ca-key.pem" \
  -CAcreateserial -CAserial "$work/ca.srl" -sha256 -days "$days" \
  -extfile "$work/server.ext" -out "$work/server-leaf.pem"
cat "$work/server-leaf.pem" test-ca.pem > server.pem
chmod 644 test-ca.pem server.pem server-key.pem
