#!/usr/bin/env bash
# The client's transfer queue vs lftp mirror (one connection, one file at a
# time) on a tree of small files: upload and download of FILES files of
# 1 KiB in 20 folders against the pyftpdlib test server on 127.0.0.1, passive
# mode for both, several rounds; every transfer is checked byte for byte.
# Both tools send three commands per file (client: SIZE, PASV, STOR/RETR;
# lftp: PASV, STOR, MFMT / PASV, RETR) and list each folder once or twice.
# Prints median seconds, files per second, median CPU seconds of the tool's
# own process (cpu_s), the client/lftp ratio, and the event-loop latency of
# the client's window during its runs (worst and 99th percentile lateness of
# a 20 ms timer; needs the BRAMBLEWAY_LOOP_PROBE hook). The load average is
# printed before and after: other work on the machine skews every figure.
# Installs lftp when missing. Nothing is left running.
#   bench/tree.sh [ROUNDS] [FILES]
# Environment: BENCH_FTP_PORT (default: a free port), BENCH_STEP_TIMEOUT
# (seconds per transfer, default 1800).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
ROUNDS="${1:-3}"
FILES="${2:-20000}"
PORT="${BENCH_FTP_PORT:-0}"
STEP_TIMEOUT="${BENCH_STEP_TIMEOUT:-1800}"
FOLDERS=20
case "$ROUNDS$FILES" in *[!0-9]*) echo "usage: bench/tree.sh [ROUNDS] [FILES]" >&2; exit 2;; esac
if [ "$ROUNDS" -lt 1 ] || [ "$FILES" -lt 1 ]; then
  echo "usage: bench/tree.sh [ROUNDS] [FILES]" >&2
  exit 2
fi
if [ "$PORT" != 0 ] && (exec 3<>/dev/tcp/127.0.0.1/"$PORT") 2>/dev/null; then
  echo "port $PORT is in use; set BENCH_FTP_PORT" >&2
  exit 1
fi

ensure_packages lftp
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if ! cmake --build "$BUILD" --target bramblewayftp; then
  [ -x "$BUILD/bramblewayftp" ] || exit 1
  echo "warning: the build failed; measuring the existing build/bramblewayftp" >&2
fi

WORK="$(mktemp -d /tmp/bw-tree.XXXXXX)"
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
# A copy, so a rebuild in the shared build folder cannot swap it mid-run.
CLIENT="$WORK/bramblewayftp"
cp "$BUILD/bramblewayftp" "$CLIENT"

echo "== creating $FILES files of 1 KiB in $FOLDERS folders"
SRC="$WORK/src/tree"
/usr/bin/python3 - "$SRC" "$FILES" "$FOLDERS" <<'PY'
import os, sys
root, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
folders = min(folders, files)
for d in range(folders):
    n = files // folders + (1 if d < files % folders else 0)
    path = os.path.join(root, "d%02d" % d)
    os.makedirs(path)
    for i in range(n):
        with open(os.path.join(path, "f%05d.bin" % i), "wb") as f:
            f.write(os.urandom(1024))
PY

FTPROOT="$WORK/root"
mkdir -p "$FTPROOT"
coproc FTPD { exec /usr/bin/python3 "$ROOT/tests/support/ftpd.py" --root "$FTPROOT" --port "$PORT" \
  --watch-stdin 2> "$WORK/ftpd.log"; }
SERVER_PID=$FTPD_PID
line=""
read -r -t 20 line <&"${FTPD[0]}" || true
case "$line" in
  "PORT "*) PORT="${line#PORT }" ;;
  *) echo "the FTP server did not start:" >&2; tail -n 5 "$WORK/ftpd.log" >&2; exit 1 ;;
esac
URL="ftp://user:pass@127.0.0.1:$PORT/"

# Passive mode for the client (its default, stated so both tools match).
printf '[Option]\r\nConnectPassive=1\r\n' > "$WORK/Config.ini"
mkdir -p "$WORK/runtime" "$WORK/logs"
chmod 700 "$WORK/runtime"
LFTP_SETTINGS="set cmd:interactive no; set cmd:fail-exit yes; set ftp:ssl-allow no;
set ftp:passive-mode on; set net:max-retries 1; set net:timeout 60;
set net:connection-limit 1; set xfer:clobber on; set ftp:use-site-utime off;
set ftp:use-site-utime2 off"

RESULTS="$WORK/results.tsv"
: > "$RESULTS"
FAILED=0

# run_step ROUND TOOL DIRECTION CHECK_FROM CHECK_TO -- COMMAND...
# Times COMMAND (wall, user, system seconds of the tool's process) and checks
# the tree CHECK_TO against CHECK_FROM.
run_step() {
  local round="$1" tool="$2" dir="$3" from="$4" to="$5"
  shift 6
  local log="$WORK/logs/$tool-$dir-$round.log" tf="$WORK/logs/time"
  local status=0 real user sys
  local TIMEFORMAT='%R %U %S'
  { time timeout --kill-after=10 "$STEP_TIMEOUT" "$@" < /dev/null > "$log" 2>&1; } 2> "$tf" || status=$?
  read -r real user sys < "$tf"
  local ok=ok
  if [ "$status" -ne 0 ]; then
    ok="exit-$status"
    [ "$status" -eq 124 ] && ok="timeout"
  elif ! diff -rq "$from" "$to" > "$log.diff" 2>&1; then
    ok="differs"
  fi
  if [ "$ok" != ok ]; then
    FAILED=1
    echo "   FAILED: $tool $dir round $round: $ok after ${real}s;" \
      "$(find "$to" -type f 2>/dev/null | wc -l) of $FILES files arrived" >&2
    tail -n 5 "$log" >&2
    if [ "$ok" = differs ]; then head -n 5 "$log.diff" >&2; fi
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$tool" "$dir" "$real" "$user" "$sys" "$ok" >> "$RESULTS"
  printf '   %-6s %-8s %8.2f s  (cpu user %.2f s, sys %.2f s)  %s\n' "$tool" "$dir" "$real" "$user" "$sys" "$ok"
}

# client_command ROUND DIRECTION ENTRY: sets CMD to a run of the client on the
# queue ENTRY with a fresh home.
client_command() {
  local round="$1" dir="$2" entry="$3"
  local home="$WORK/home-$dir-$round"
  mkdir -p "$home"
  cp "$WORK/Config.ini" "$home/"
  /usr/bin/python3 "$ROOT/bench/make_queue.py" "$home/run.tqu" "$entry"
  CMD=(env QT_QPA_PLATFORM=offscreen BRAMBLEWAY_HOME="$home" XDG_RUNTIME_DIR="$WORK/runtime"
       BRAMBLEWAY_LOOP_PROBE="$WORK/logs/probe-$dir-$round"
       "$CLIENT" "$URL" --queue "$home/run.tqu" --run --exists overwrite)
}

# lftp_command COMMAND: sets CMD to an lftp session running COMMAND.
lftp_command() {
  CMD=(lftp -c "$LFTP_SETTINGS; open -u user,pass -p $PORT 127.0.0.1; $1")
}

echo "== pyftpdlib on 127.0.0.1:$PORT, $ROUNDS rounds of $FILES files; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$ROUNDS"); do
  echo "-- round $round"
  # Fresh remote root: upload targets, and a download source put in place
  # by the file system so both downloads read the same tree.
  rm -rf "${FTPROOT:?}"/* "$WORK"/dl-*
  mkdir -p "$FTPROOT/client" "$FTPROOT/lftp" "$FTPROOT/src"
  cp -r "$SRC" "$FTPROOT/src/"
  sync
  mkdir -p "$WORK/dl-client" "$WORK/dl-lftp"
  client_command "$round" upload "up:$SRC:/client"
  run_step "$round" client upload "$SRC" "$FTPROOT/client/tree" -- "${CMD[@]}"
  lftp_command "mirror -R --parallel=1 --no-perms $SRC /lftp/tree"
  run_step "$round" lftp upload "$SRC" "$FTPROOT/lftp/tree" -- "${CMD[@]}"
  client_command "$round" download "down:$WORK/dl-client:/src/tree/"
  run_step "$round" client download "$SRC" "$WORK/dl-client/tree" -- "${CMD[@]}"
  lftp_command "mirror --parallel=1 --no-perms /src/tree $WORK/dl-lftp/tree"
  run_step "$round" lftp download "$SRC" "$WORK/dl-lftp/tree" -- "${CMD[@]}"
done

echo "== load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
/usr/bin/python3 - "$RESULTS" "$FILES" "$ROUNDS" "$WORK/logs" <<'PY'
import os, statistics, sys
results, files, rounds, logs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rows = [l.rstrip("\n").split("\t") for l in open(results) if l.strip()]
times = {}
for rnd, tool, d, real, user, sys_, ok in rows:
    times.setdefault((tool, d), []).append((float(real), float(user) + float(sys_), ok))
med = {}
print("%-7s %-9s %9s %9s %9s  %s" % ("tool", "direction", "median_s", "files/s", "cpu_s", "seconds per round"))
for d in ("upload", "download"):
    for tool in ("client", "lftp"):
        runs = times.get((tool, d), [])
        good = [r for r in runs if r[2] == "ok"]
        per_round = " ".join("%.2f" % r[0] if r[2] == "ok" else r[2] for r in runs)
        if good:
            m = statistics.median(r[0] for r in good)
            cpu = statistics.median(r[1] for r in good)
            med[(tool, d)] = files / m
            print("%-7s %-9s %9.2f %9.0f %9.2f  %s" % (tool, d, m, files / m, cpu, per_round))
        else:
            print("%-7s %-9s %9s %9s %9s  %s" % (tool, d, "-", "-", "-", per_round))
for d in ("upload", "download"):
    if ("client", d) in med and ("lftp", d) in med:
        print("ratio client/lftp %-8s %.2f" % (d, med[("client", d)] / med[("lftp", d)]))
    else:
        print("ratio client/lftp %-8s n/a (a tool failed every round)" % d)
print()
print("client event-loop latency (20 ms timer lateness; target < 100 ms)")
worst = []
for rnd in range(1, rounds + 1):
    for d in ("upload", "download"):
        p = os.path.join(logs, "probe-%s-%d" % (d, rnd))
        try:
            line = open(p).read().strip()
        except OSError:
            line = "no report (probe not built in, or the client did not exit normally)"
        else:
            f = dict(kv.split("=", 1) for kv in line.split())
            worst.append(float(f["max_ms"]))
        print("  round %d %-8s %s" % (rnd, d, line))
if worst:
    print("  worst max_ms=%.1f -> %s" % (max(worst), "within target" if max(worst) < 100 else "OVER TARGET"))
PY
if [ "$FAILED" -ne 0 ]; then
  echo "some transfers failed (see above)" >&2
  exit 1
fi
