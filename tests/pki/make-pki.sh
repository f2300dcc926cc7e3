#!/usr/bin/env bash
# Makes a test certificate authority and a server certificate for 127.0.0.1 and localhost in DIR
# (ca.pem, ca.key, server.pem, server.key). Leaves an existing set alone.
set -euo pipefail
dir=${1:?usage: make-pki.sh DIR}
mkdir -p "$dir"
cd "$dir"
[ -s ca.pem ] && [ -s server.pem ] && [ -s server.key ] && exit 0
umask 077
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -sha256 -subj "/CN=Turnpost Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout ca.key.tmp -out ca.pem.tmp 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key.tmp -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem.tmp -CAkey ca.key.tmp -CAcreateserial -days 30 -sha256 \
  -extfile server.ext -out server.pem.tmp 2>/dev/null
rm -f server.csr server.ext ca.srl
chmod 644 ca.pem.tmp server.pem.tmp
mv ca.key.tmp ca.key; mv server.key.tmp server.key; mv server.pem.tmp server.pem; mv ca.pem.tmp ca.pem
