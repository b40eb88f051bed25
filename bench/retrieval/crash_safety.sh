#!/usr/bin/env bash
# Kills a fetch of 200 messages from a private Dovecot at 50 random moments (SIGKILL)
# and counts, after each kill, every message on the server and in the mailbox file.
# Needs root (Dovecot) and a build (BUILD_DIR, default build).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec "${BUILD_DIR:-build}/bench/retrieval/bench_retrieval" --crash "${1:-50}"
