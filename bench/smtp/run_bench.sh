#!/usr/bin/env bash
# Sends a 2 MB and a 20 MB attachment to a local aiosmtpd with Tobrelo's SMTP
# client, swaks --attach and curl (uploading the message already encoded), and
# prints wall time and peak memory of each.
# A third run, curl60, uploads the message with base64 lines of 60 characters as
# Tobrelo writes them: the server's work per line is then the same for both.
#   bench/smtp/run_bench.sh [BUILD_DIR] [RUNS]   (default: build, 5 runs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-5}
cmake --build "$build" --target bench_smtp_send >/dev/null
client="$build/bench/smtp/bench_smtp_send"

work=$(mktemp -d "${TMPDIR:-/tmp}/tobrelo-bench.XXXXXX")
state="$work/server.state"
trap '"$root/tests/smtp/aiosmtpd_fixture.sh" stop "$state"; rm -rf -- "$work"' EXIT
"$root/tests/smtp/aiosmtpd_fixture.sh" start "$state"
read -r port sdir _ <"$state"

measure() {  # label size command...
    local label=$1 size=$2
    shift 2
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
        echo "$label failed:" >&2
        cat "$work/err" >&2
        exit 1
    }
    read -r secs kb user sys <"$work/time"
    awk -v l="$label" -v s="$size" -v w="$secs" -v u="$user" -v y="$sys" -v k="$kb" 'BEGIN {
        printf "%-8s %4s MB attachment  %6.2f s wall  %6.2f s CPU  %7.1f MB peak\n", l, s, w, u + y, k / 1024 }'
    echo "$label $size $secs" >>"$work/results"
}

for mb in 2 20; do
    file="$work/attach$mb.bin"
    head -c $((mb * 1024 * 1024)) /dev/urandom >"$file"
    /usr/bin/python3 "$here/make_message.py" "$file" "$work/message$mb.eml"
    /usr/bin/python3 "$here/make_message.py" "$file" "$work/message$mb-60.eml" 60
    for _ in $(seq 1 "$runs"); do
        measure tobrelo "$mb" "$client" 127.0.0.1 "$port" "$file"
        measure curl "$mb" curl -s --url "smtp://127.0.0.1:$port" --mail-from bench@example.test \
            --mail-rcpt sink@example.test --upload-file "$work/message$mb.eml"
        measure curl60 "$mb" curl -s --url "smtp://127.0.0.1:$port" --mail-from bench@example.test \
            --mail-rcpt sink@example.test --upload-file "$work/message$mb-60.eml"
        measure swaks "$mb" swaks --server "127.0.0.1:$port" --from bench@example.test --to sink@example.test \
            --attach "@$file" --suppress-data
    done
    rm -f "$sdir"/maildir/new/* 2>/dev/null || true
done
# Median wall time of each client per size, and ours against curl's.
/usr/bin/python3 - "$work/results" <<'PY'
import collections, statistics, sys
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    label, size, secs = line.split()
    times[(label, int(size))].append(float(secs))
for size in sorted({s for _, s in times}):
    m = {label: statistics.median(times[(label, size)]) for label, s in times if s == size}
    print(f"{size} MB median wall: tobrelo {m['tobrelo']:.2f} s, curl {m['curl']:.2f} s, "
          f"curl60 {m['curl60']:.2f} s, swaks {m['swaks']:.2f} s; "
          f"tobrelo/curl {m['tobrelo'] / m['curl']:.2f}, tobrelo/curl60 {m['tobrelo'] / m['curl60']:.2f}")
PY
