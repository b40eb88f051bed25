#!/usr/bin/env bash
# Sends a 2 MB and a 20 MB attachment to a local aiosmtpd with Tobrelo's SMTP
# client, swaks --attach and curl (uploading the message already encoded), and
# prints wall time and peak memory of each.
#   bench/smtp/run_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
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
    printf "%-8s %4s MB attachment  %6.2f s wall  %6.2f s CPU  %7.1f MB peak\n" "$label" "$size" "$secs" \
        "$(echo "$user + $sys" | bc -l)" "$(echo "$kb / 1024" | bc -l)"
    echo "$label $size $secs" >>"$work/results"
}

for mb in 2 20; do
    file="$work/attach$mb.bin"
    head -c $((mb * 1024 * 1024)) /dev/urandom >"$file"
    /usr/bin/python3 "$here/make_message.py" "$file" "$work/message$mb.eml"
    for run in 1 2 3; do
        measure tobrelo "$mb" "$client" 127.0.0.1 "$port" "$file"
        measure curl "$mb" curl -s --url "smtp://127.0.0.1:$port" --mail-from bench@example.test \
            --mail-rcpt sink@example.test --upload-file "$work/message$mb.eml"
        measure swaks "$mb" swaks --server "127.0.0.1:$port" --from bench@example.test --to sink@example.test \
            --attach "@$file" --suppress-data
    done
    rm -f "$sdir"/maildir/new/* 2>/dev/null || true
done
# Mean wall time of each client per size, and ours against curl's.
awk '{ t[$1" "$2] += $3; n[$1" "$2]++ }
     END { for (s in n) if (s ~ /^tobrelo/) { split(s, k, " ");
             printf "%s MB: tobrelo %.2f s, curl %.2f s, swaks %.2f s, tobrelo/curl %.2f\n", k[2],
                    t[s]/n[s], t["curl "k[2]]/n["curl "k[2]], t["swaks "k[2]]/n["swaks "k[2]],
                    (t[s]/n[s]) / (t["curl "k[2]]/n["curl "k[2]]) } }' "$work/results" | sort -n
