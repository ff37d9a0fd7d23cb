#!/usr/bin/env bash
# Generates the test keys of the stand-in's update host: a certificate
# authority, a server certificate for 127.0.0.1 and localhost signed by it,
# and a minisign key pair without password. Files that exist are kept (the
# server certificate is renewed when it expires within a day), so a client
# built against this CA and public key keeps trusting a stand-in restarted
# later.
#
#   make-keys.sh --out DIR
#
# Output (DIR):
#   ca.pem, ca.key             the test certificate authority (10 years)
#   server.pem, server.key     the update host's certificate (chain: server, CA)
#   minisign.pub, minisign.key the minisign key pair (no password)
#   minisign.pub.b64           Base64 of minisign.pub on one line: the value of
#                              the client's VOKARIN_UPDATER_PUBKEY
set -euo pipefail

out=
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "make-keys.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || { echo "make-keys.sh: --out DIR is required" >&2; exit 2; }
command -v openssl >/dev/null || { echo "make-keys.sh: openssl is not installed" >&2; exit 3; }
command -v minisign >/dev/null || { echo "make-keys.sh: minisign is not installed" >&2; exit 3; }
mkdir -p "$out"
cd "$out"
umask 077

if [ ! -s ca.pem ] || [ ! -s ca.key ]; then
  rm -f server.pem server.key
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout ca.key -out ca.pem -days 3650 -sha256 \
    -subj "/O=vokarin stand-in/CN=vokarin stand-in test CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
fi

if [ ! -s server.pem ] || [ ! -s server.key ] || ! openssl x509 -in server.pem -noout -checkend 86400 >/dev/null 2>&1; then
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout server.key -out server.csr -subj "/O=vokarin stand-in/CN=127.0.0.1" 2>/dev/null
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature,keyEncipherment" \
    "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost" > server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out server.leaf.pem -days 825 -sha256 -extfile server.ext 2>/dev/null
  cat server.leaf.pem ca.pem > server.pem
  rm -f server.csr server.ext server.leaf.pem ca.srl
fi

# minisign writes the key id without leading zeros: draw again until it has
# all 16 digits, so that the public key file is 152 Base64 characters, as
# the real one is.
tries=0
while [ ! -s minisign.pub ] || [ ! -s minisign.key ] || [ "$(base64 -w0 minisign.pub | wc -c)" -ne 152 ]; do
  tries=$((tries + 1))
  [ $tries -le 50 ] || { echo "make-keys.sh: cannot make a minisign key" >&2; exit 4; }
  rm -f minisign.pub minisign.key
  minisign -G -W -p minisign.pub -s minisign.key >/dev/null
done
base64 -w0 minisign.pub > minisign.pub.b64

chmod 644 ca.pem server.pem minisign.pub minisign.pub.b64
echo "make-keys.sh: keys in $out (ca.pem, server.pem, minisign.pub, minisign.pub.b64)"
