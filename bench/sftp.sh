#!/usr/bin/env bash
# The SFTP session (through tools/sftpsh) vs OpenSSH's sftp in batch mode,
# against the same Debian sshd on 127.0.0.1 (started here with its own host
# key, authorized_keys and configuration in a temporary folder, run as the
# current user): a download and an upload of SIZE_MIB MiB, several rounds,
# every file checked byte for byte. Prints the median seconds, MiB/s and
# maximum resident memory of each client, and the ratio of the medians
# (above 1: sftpsh is faster). Both clients take their default cipher; the
# one in use is printed. The load average is printed before and after.
# Nothing is left running.
#   bench/sftp.sh [ROUNDS] [SIZE_MIB]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
ROUNDS="${1:-5}"
SIZE_MIB="${2:-1024}"
case "$ROUNDS$SIZE_MIB" in *[!0-9]*) echo "usage: bench/sftp.sh [ROUNDS] [SIZE_MIB]" >&2; exit 2;; esac

ensure_packages time bc
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD" --target sftpsh

WORK="$(mktemp -d /tmp/bw-sftp.XXXXXX)"
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/root" "$WORK/client"
ssh-keygen -q -t ed25519 -N '' -f "$WORK/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$WORK/client_key"
cp "$WORK/client_key.pub" "$WORK/authorized_keys"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
# As in the test fixture: StrictModes off (the folder lies under /tmp), no
# PAM (it needs root), keys only.
cat > "$WORK/sshd_config" <<CONFIG
ListenAddress 127.0.0.1:$PORT
HostKey $WORK/host_key
PidFile none
AuthorizedKeysFile $WORK/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp -d $WORK/root
CONFIG
if [ "$(id -u)" -eq 0 ]; then mkdir -p /run/sshd; fi
echo "[127.0.0.1]:$PORT $(cut -d' ' -f1-2 "$WORK/host_key.pub")" > "$WORK/known_hosts"
echo "== creating a ${SIZE_MIB} MiB file"
head -c "$((SIZE_MIB * 1048576))" /dev/urandom > "$WORK/root/big.bin"
cp "$WORK/root/big.bin" "$WORK/client/source.bin"

/usr/sbin/sshd -D -e -f "$WORK/sshd_config" 2> "$WORK/sshd.log" &
SERVER_PID=$!
for _ in $(seq 100); do
  grep -q "Server listening" "$WORK/sshd.log" && break
  sleep 0.1
done
grep -q "Server listening" "$WORK/sshd.log" || { echo "sshd did not start" >&2; cat "$WORK/sshd.log" >&2; exit 1; }
USER_NAME="$(id -un)"
echo "== sshd on 127.0.0.1:$PORT, $ROUNDS rounds, load: $(cut -d' ' -f1-3 /proc/loadavg)"

SSH_OPTIONS=(-o "UserKnownHostsFile=$WORK/known_hosts" -o StrictHostKeyChecking=yes -o BatchMode=yes
             -o IdentitiesOnly=yes -o IdentityAgent=none -i "$WORK/client_key" -P "$PORT")
# The clients run under /usr/bin/time through bash -c, so the functions and
# the settings they read are exported.
sftpsh_session() {
  printf 'set knownhosts %s\nset key %s\nset agent off\nset timeout 120\nopen 127.0.0.1 %s %s\n%s\nquit\n' \
    "$WORK/known_hosts" "$WORK/client_key" "$PORT" "$USER_NAME" "$1" | "$BUILD/tools/sftpsh"
}
sftpsh_get() { sftpsh_session "get big.bin $WORK/client/sftpsh.bin"; }
sftpsh_put() { sftpsh_session "put $WORK/client/source.bin up-sftpsh.bin"; }
openssh_get() { sftp -q -b - "${SSH_OPTIONS[@]}" "$USER_NAME@127.0.0.1" <<< "get big.bin $WORK/client/openssh.bin"; }
openssh_put() { sftp -q -b - "${SSH_OPTIONS[@]}" "$USER_NAME@127.0.0.1" <<< "put $WORK/client/source.bin up-openssh.bin"; }
export WORK PORT USER_NAME BUILD
export -f sftpsh_session sftpsh_get sftpsh_put openssh_get openssh_put

# One timed run into SECONDS_TAKEN and RSS_KIB (the largest process of the
# run: the client, or for OpenSSH's sftp its ssh). Fails the script when the
# command fails or the bytes differ.
timed() {
  local what="$1" check_a="$2" check_b="$3"
  rm -f "$check_b"
  /usr/bin/time -f "%e %M" -o "$WORK/time.out" bash -c "$(declare -p SSH_OPTIONS); $what" >> "$WORK/run.log" 2>&1 \
    || { echo "$what failed" >&2; tail -20 "$WORK/run.log" >&2; exit 1; }
  cmp -s "$check_a" "$check_b" || { echo "$what: the bytes differ" >&2; exit 1; }
  read -r SECONDS_TAKEN RSS_KIB < "$WORK/time.out"
}

declare -A T M
for round in $(seq "$ROUNDS"); do
  for run in sftpsh_get openssh_get sftpsh_put openssh_put; do
    case "$run" in
      sftpsh_get) b="$WORK/client/sftpsh.bin";;
      openssh_get) b="$WORK/client/openssh.bin";;
      sftpsh_put) b="$WORK/root/up-sftpsh.bin";;
      openssh_put) b="$WORK/root/up-openssh.bin";;
    esac
    timed "$run" "$WORK/root/big.bin" "$b"
    T[$run]+="$SECONDS_TAKEN "
    M[$run]+="$RSS_KIB "
  done
  rm -f "$WORK/client/sftpsh.bin" "$WORK/client/openssh.bin"
  echo "round $round done, load: $(cut -d' ' -f1-3 /proc/loadavg)"
done

median() { tr ' ' '\n' <<< "$1" | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
cipher="$(grep -o 'cipher [^ ]*' "$WORK/run.log" | head -1 || true)"
echo "== medians of $ROUNDS rounds, ${SIZE_MIB} MiB; sftpsh $cipher; OpenSSH's sftp with its default"
printf '%-13s %9s %9s %12s   %s\n' "" "seconds" "MiB/s" "max RSS MiB" "all rounds (s)"
for key in sftpsh_get openssh_get sftpsh_put openssh_put; do
  m="$(median "${T[$key]}")"
  r="$(median "${M[$key]}")"
  printf '%-13s %9.2f %9.1f %12.1f   %s\n' "$key" "$m" "$(echo "$SIZE_MIB / $m" | bc -l)" "$(echo "$r / 1024" | bc -l)" "${T[$key]}"
done
for dir in get put; do
  s="$(median "${T[sftpsh_$dir]}")"
  o="$(median "${T[openssh_$dir]}")"
  printf 'ratio %-4s (OpenSSH seconds / sftpsh seconds): %.2f\n' "$dir" "$(echo "$o / $s" | bc -l)"
done
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"
