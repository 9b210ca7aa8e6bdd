#!/usr/bin/env bash
# End-to-end test of MQTT over TLS, as processes: a throwaway CA and the brokers' certificates
# are made here with openssl, and mosquitto listens with TLS on loopback. A service on a
# simulated unit publishes over mqtts:// to an address, the collector collects over mqtts://
# from a name, both trusting the CA through SSL_CERT_FILE as they would the system's store; the
# unit's calls must reach the line's folder byte for byte. Then what a client must refuse: a
# certificate the trusted CA made out to another name, one of a CA nobody trusts, and a port of
# plain MQTT given as mqtts://. The collector and the service each say why in words a person can
# act on, once, and go on trying; given a certificate they trust on the same port, both take the
# broker.
# Usage: collect_tls_test.sh KALMIR MOSQUITTO OPENSSL. Exit 77: no tmux (its shared pieces come
# with the tmux tests).
set -euo pipefail

usage="usage: collect_tls_test.sh KALMIR MOSQUITTO OPENSSL"
kalmir=$(realpath "${1:?$usage}")
MOSQUITTO=${2:?$usage}
OPENSSL=${3:?$usage}
build=$(dirname "$kalmir")
session="kalmir_collect_tls_$$"
. "$(dirname "$0")/../../tests/e2e/lib.sh"

make_work
pids=""
brokers=""
on_exit() { end_processes $pids $brokers; }
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log "$work"/*/serve.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}

# The certificates: a CA the clients trust and one they do not, each with a key of its own;
# the brokers' certificates signed by them, for the names given as subjectAltName.
tls="$work/tls"
mkdir -p "$tls"
ca() {
  "$OPENSSL" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=$1" -keyout "$tls/$2.key" -out "$tls/$2.pem" 2>>"$work/openssl.log"
}
# server NAME CA SAN
server() {
  "$OPENSSL" req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$1" \
    -keyout "$tls/$1.key" -out "$tls/$1.csr" 2>>"$work/openssl.log"
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$3" >"$tls/$1.ext"
  "$OPENSSL" x509 -req -in "$tls/$1.csr" -CA "$tls/$2.pem" -CAkey "$tls/$2.key" -CAcreateserial \
    -days 2 -extfile "$tls/$1.ext" -out "$tls/$1.pem" 2>>"$work/openssl.log"
}
ca "kalmir test CA" ca || fail "openssl could not make the CA"
ca "a CA nobody trusts" stranger_ca || fail "openssl could not make the second CA"
server broker ca "DNS:localhost,IP:127.0.0.1" || fail "openssl could not make a certificate"
server elsewhere ca "DNS:broker.example" || fail "openssl could not make a certificate"
server stranger stranger_ca "DNS:localhost,IP:127.0.0.1" || fail "openssl could not make a certificate"
# OpenSSL's default verify paths, the system's store, give way to this file.
export SSL_CERT_FILE="$tls/ca.pem"

# broker NAME PORT CERT [PLAIN]: a mosquitto that speaks TLS with the certificate CERT on PORT,
# and plain MQTT on PLAIN if given.
broker() {
  mkdir -p "$work/$1"
  {
    printf 'allow_anonymous true\npersistence false\nuser %s\n' "$(id -un)"
    [ -z "${4:-}" ] || printf 'listener %s 127.0.0.1\n' "$4"
    printf 'listener %s 127.0.0.1\ncertfile %s\nkeyfile %s\n' "$2" "$tls/$3.pem" "$tls/$3.key"
  } >"$work/$1/mosquitto.conf"
  "$MOSQUITTO" -c "$work/$1/mosquitto.conf" 2>"$work/$1.log" &
  eval "${1}_pid=$!"
  brokers="$brokers $!"
  poll grep -qF "Opening ipv4 listen socket on port $2" "$work/$1.log" || fail "the broker $1 did not come up"
}
stop_broker() {
  local pid
  eval "pid=\$${1}_pid"
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
}
# collector NAME URL: kalmir collect into $work/NAME, logging to $work/NAME.log.
collector() {
  "$build/kalmir-setup" "$work/$1" >/dev/null
  "$kalmir" collect --dir "$work/$1" --mqtt "$2" --client-id "e2e-$1" 2>>"$work/$1.log" &
  pids="$pids $!"
  eval "${1}_pid=$!"
}
# service NAME URL [OPTION...]: kalmir serve in $work/NAME, logging to serve.log there.
service() {
  local name=$1 url=$2
  shift 2
  [ -d "$work/$name" ] || "$build/kalmir-setup" "$work/$name" >/dev/null
  (cd "$work/$name" && exec "$kalmir" serve --mqtt "$url" "$@" 2>serve.log) &
  pids="$pids $!"
  eval "${name}_pid=$!"
}

# The set-up that works: the collector by name, the service by address.
port=$(free_port)
plain_port=$(free_port)
broker site "$port" broker "$plain_port"
collector col "mqtts://localhost:$port"
poll grep -qF "connected to mqtts://localhost:$port" "$work/col.log" || fail "the collector did not connect over TLS"
"$build/kalmir-setup" "$work/unit" >/dev/null
(cd "$work/unit" && exec "$build/kalmir-unitsim" --link COM2 --control unit.ctl --no-stdin --log unit.log </dev/null) &
pids="$pids $!"
poll test -p "$work/unit/unit.ctl" -a -e "$work/unit/COM2" || fail "the unit did not come up"
service unit "mqtts://127.0.0.1:$port" --line dacha
poll grep -qF "mqtt: connected to mqtts://127.0.0.1:$port" "$work/unit/serve.log" ||
  fail "the service did not reach the broker over TLS"
for k in 1 2 3; do echo "add 495000$k 1 $((k + 1)) 3 9 1$k" >"$work/unit/unit.ctl"; done
collected() {
  [ "$(stat -c %s "$work/unit/KALMIR.OPS")" -eq $((5 * 22)) ] &&
    cmp -s <(tail -c +45 "$work/unit/KALMIR.OPS") <(tail -c +45 "$work/col/lines/dacha/KALMIR.OPS" 2>/dev/null)
}
poll collected || fail "the unit's calls did not reach the line's folder over TLS"
[ "$(ls "$work/col/lines")" = "dacha" ] || fail "other folders than the line's: $(ls "$work/col/lines")"

# A port without TLS, and the certificates a client must refuse, each on a broker of its own.
port_name=$(free_port)
port_ca=$(free_port)
broker other_name "$port_name" elsewhere
broker other_ca "$port_ca" stranger
collector col_plain "mqtts://127.0.0.1:$plain_port"
collector col_name "mqtts://127.0.0.1:$port_name"
collector col_ca "mqtts://localhost:$port_ca"
# The services of units that are not plugged in: the broker is tried all the same.
service serve_name "mqtts://127.0.0.1:$port_name"
service serve_ca "mqtts://localhost:$port_ca"
name_reason="the broker's certificate is made out to another name than 127.0.0.1; the URL must give a name the certificate names"
ca_reason="the broker's certificate is signed by no CA this machine trusts: unable to get local issuer certificate"
poll grep -qF "broker not reached: the connection ended before the broker showed a certificate; does the port speak TLS?" \
  "$work/col_plain.log" || fail "the collector did not say the port speaks no TLS"
poll grep -qF "broker not reached: $name_reason; trying again" "$work/col_name.log" ||
  fail "the collector did not say the certificate names another host"
poll grep -qF "broker not reached: ${ca_reason}; trying again" "$work/col_ca.log" ||
  fail "the collector did not say the certificate's CA is not trusted"
poll grep -qF "mqtt: cannot reach the broker mqtts://127.0.0.1:$port_name ($name_reason); calls wait" \
  "$work/serve_name/serve.log" || fail "the service did not say the certificate names another host"
poll grep -qF "mqtt: cannot reach the broker mqtts://localhost:$port_ca (${ca_reason}); calls wait" \
  "$work/serve_ca/serve.log" || fail "the service did not say the certificate's CA is not trusted"
# Tried again meanwhile (after 1 s and 2 s), told once.
sleep 3.5
for log in col_name.log col_ca.log serve_name/serve.log serve_ca/serve.log; do
  [ "$(grep -c "certificate" "$work/$log")" -eq 1 ] || fail "$log tells the refusal more than once"
done
grep -qiF "TLS error" "$work"/col*.log "$work"/serve*/serve.log && fail "the library's words reached the log"
for name in col_name col_ca serve_name serve_ca; do
  eval "kill -0 \$${name}_pid" 2>/dev/null || fail "$name ended on a certificate it refused"
done
[ -z "$(find "$work/col_name/lines" "$work/col_ca/lines" -mindepth 1 2>/dev/null)" ] || fail "a refused broker's calls were kept"

# The brokers show a certificate they trust on the same ports: both clients take them.
stop_broker other_name
stop_broker other_ca
broker other_name "$port_name" broker
broker other_ca "$port_ca" broker
poll grep -qF "connected to mqtts://127.0.0.1:$port_name" "$work/col_name.log" ||
  fail "the collector did not take the broker once its certificate named the host"
poll grep -qF "connected to mqtts://localhost:$port_ca" "$work/col_ca.log" ||
  fail "the collector did not take the broker once its certificate was trusted"
poll grep -qF "mqtt: connected to mqtts://127.0.0.1:$port_name" "$work/serve_name/serve.log" ||
  fail "the service did not take the broker once its certificate named the host"
poll grep -qF "mqtt: connected to mqtts://localhost:$port_ca" "$work/serve_ca/serve.log" ||
  fail "the service did not take the broker once its certificate was trusted"
echo "collect over TLS e2e: ok"
