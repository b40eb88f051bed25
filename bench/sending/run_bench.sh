#!/usr/bin/env bash
# The sending driver beside the SMTP component alone and curl, one run each per
# round against a local aiosmtpd, with a 20 MB attachment: wall time, peak memory,
# the worst lateness of a 10 ms timer during the driver's send; then the CPU used
# by a 15 s wait on a server that never greets.
#   bench/sending/run_bench.sh [BUILD_DIR] [RUNS]   (default: build, 3 runs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
cmake --build "$build" --target bench_sending bench_smtp_send >/dev/null
driver="$build/bench/sending/bench_sending"
component="$build/bench/smtp/bench_smtp_send"

work=$(mktemp -d "${TMPDIR:-/tmp}/tobrelo-bench-sending.XXXXXX")
state="$work/server.state"
trap '"$root/tests/smtp/aiosmtpd_fixture.sh" stop "$state"; rm -rf -- "$work"' EXIT
"$root/tests/smtp/aiosmtpd_fixture.sh" start "$state"
read -r port sdir _ <"$state"

file="$work/attach20.bin"
head -c $((20 * 1024 * 1024)) /dev/urandom >"$file"
/usr/bin/python3 "$root/bench/smtp/make_message.py" "$file" "$work/message20-60.eml" 60

measure() {  # label command...
    local label=$1
    shift
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
        echo "$label failed:" >&2
        cat "$work/err" >&2
        exit 1
    }
    read -r secs kb user sys <"$work/time"
    local extra=""
    if [[ $label == driver ]]; then
        read -r _ late <"$work/out"
        extra="  worst 10 ms timer lateness ${late} ms"
    fi
    awk -v l="$label" -v w="$secs" -v u="$user" -v y="$sys" -v k="$kb" -v e="$extra" 'BEGIN {
        printf "%-9s 20 MB  %6.2f s wall  %6.2f s CPU  %6.1f MB peak%s\n", l, w, u + y, k / 1024, e }'
    echo "$label $secs" >>"$work/results"
    rm -f "$sdir"/maildir/new/* 2>/dev/null || true
}

for _ in $(seq 1 "$runs"); do
    measure driver "$driver" send 127.0.0.1 "$port" "$file"
    measure component "$component" 127.0.0.1 "$port" "$file"
    measure curl curl -s --url "smtp://127.0.0.1:$port" --mail-from bench@example.test \
        --mail-rcpt sink@example.test --upload-file "$work/message20-60.eml"
done
/usr/bin/python3 - "$work/results" <<'PY'
import collections, statistics, sys
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    label, secs = line.split()
    times[label].append(float(secs))
m = {k: statistics.median(v) for k, v in times.items()}
print(f"median wall: driver {m['driver']:.2f} s, component {m['component']:.2f} s, curl {m['curl']:.2f} s; "
      f"driver/component {m['driver'] / m['component']:.3f}")
PY
read -r cpu wall < <("$driver" silent 15)
echo "silent server, 15 s wait: ${cpu} s CPU over ${wall} s"
