#!/usr/bin/env bash
# Starts or stops a local aiosmtpd that stores every message in a Maildir, or that
# runs the handler class CLASS of the Python file HANDLER.py instead.
#   aiosmtpd_fixture.sh start STATE [HANDLER.py CLASS]   -> STATE holds "PORT DIR PID"
#   aiosmtpd_fixture.sh stop STATE
set -euo pipefail
action=$1
state=$2
case "$action" in
start)
    dir=$(mktemp -d "${TMPDIR:-/tmp}/tobrelo-smtp.XXXXXX")
    handler=(aiosmtpd.handlers.Mailbox "$dir/maildir")
    pythonpath=
    if [[ $# -ge 4 ]]; then
        handler=("$(basename "$3" .py).$4")
        pythonpath=$(cd "$(dirname "$3")" && pwd)
    fi
    # A free port can be taken by another process before the server binds it:
    # then the server tries again on another one.
    for _ in 1 2 3 4 5; do
        port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        PYTHONPATH="$pythonpath" setsid /usr/bin/python3 -m aiosmtpd -n -l "127.0.0.1:$port" -c "${handler[@]}" \
            >"$dir/server.log" 2>&1 </dev/null &
        pid=$!
        # Ready when it accepts a connection and greets.
        for _ in $(seq 1 100); do
            if /usr/bin/python3 - "$port" <<'PY' 2>/dev/null; then
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1)
ok = s.recv(100).startswith(b"220")
s.sendall(b"QUIT\r\n")
s.close()
sys.exit(0 if ok else 1)
PY
                echo "$port $dir $pid" >"$state"
                exit 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            echo "aiosmtpd did not start" >&2
            kill "$pid" 2>/dev/null || true
            exit 1
        fi
        grep -qi "already in use" "$dir/server.log" || break
    done
    cat "$dir/server.log" >&2
    exit 1
    ;;
stop)
    [[ -f "$state" ]] || exit 0
    read -r port dir pid <"$state"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -rf -- "$dir"
    rm -f -- "$state"
    ;;
esac
