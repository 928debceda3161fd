#!/bin/sh
# Verifications per second through the Redis nonce store beside redis-benchmark's SET rate with
# as many clients, against a redis-server of its own on a free 127.0.0.1 port, without
# persistence, in a temporary directory, stopped at the end.
# Usage: bench/redis_throughput.sh [BUILD_DIR] (build-release unless given, configured as a
# Release tree when new; the binary is brought up to date in it). Pin it as a whole, e.g.
# `taskset -c 7-14 bench/redis_throughput.sh`: Redis then runs on the first of those CPUs and
# redis-benchmark and the verifiers on the others, so that neither client takes Redis's CPU.
# Each row starts from an empty database, as redis-benchmark's SETs of one key leave it.
# TQOAUTH_BENCH_SECONDS sets each verifier run's length (2 unless set).
set -eu
TQOAUTH_ROOT=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$TQOAUTH_ROOT/build-release}
seconds=${TQOAUTH_BENCH_SECONDS:-2}
binary="$build_dir/bench/tqoauth_redis_throughput"
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$TQOAUTH_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTQOAUTH_BUILD_TESTS=OFF -DTQOAUTH_BUILD_TOOLS=OFF >/dev/null
fi
cmake --build "$build_dir" --target tqoauth_redis_throughput >/dev/null
for tool in redis-server redis-cli redis-benchmark; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (Debian: redis-server)" >&2; exit 1; }
done

# Redis on the first CPU this script may use, the clients on the rest (all of them when one).
cpus=$(/usr/bin/python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
redis_cpu=${cpus%% *}
client_cpus=$(echo "${cpus#"$redis_cpu"}" | tr -s ' ' ',' | sed 's/^,//; s/,$//')
[ -n "$client_cpus" ] || client_cpus=$redis_cpu

work=$(mktemp -d)
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
taskset -c "$redis_cpu" redis-server --bind 127.0.0.1 --port "$port" --save "" --appendonly no --dir "$work" \
    --logfile "$work/redis.log" --daemonize no &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT INT TERM
tries=0
until redis-cli -p "$port" ping >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then echo "redis-server did not answer on port $port" >&2; exit 1; fi
    sleep 0.05
done

# redis-benchmark's SET rate with N clients, requests per second.
set_rate() {
    redis-cli -p "$port" flushall >/dev/null
    taskset -c "$client_cpus" redis-benchmark -h 127.0.0.1 -p "$port" -t set -c "$1" -n "$2" -q 2>/dev/null |
        tr '\r' '\n' | sed -n 's/^SET: \([0-9.]*\) requests per second.*/\1/p' | tail -n 1
}
# The verifiers' rate with N threads in each of P processes.
verify_rate() {
    redis-cli -p "$port" flushall >/dev/null
    taskset -c "$client_cpus" "$binary" --port "$port" --threads "$1" --processes "$2" --seconds "$seconds" |
        sed -n 's/.* verifications\/s \([0-9]*\) unanswered \([0-9]*\)$/\1 \2/p'
}

echo "redis-server $(redis-server --version | sed -n 's/.*v=\([^ ]*\).*/\1/p') on 127.0.0.1:$port (CPU $redis_cpu), no persistence; clients on CPUs $client_cpus; ${seconds} s a verifier run"
echo
echo "| Processes × threads | Verifications/s | No answer | redis-benchmark SET/s (-c clients) | Ratio |"
echo "|---|---|---|---|---|"
for clients in 1 4 16 64; do
    requests=$((clients == 1 ? 50000 : 200000))
    sets=$(set_rate "$clients" "$requests")
    for shape in "1 $clients" "4 $((clients / 4))"; do
        processes=${shape% *}
        threads=${shape#* }
        [ "$threads" -ge 1 ] || continue
        [ "$processes" -eq 1 ] || [ "$clients" -ge 16 ] || continue
        set -- $(verify_rate "$threads" "$processes")
        echo "| $processes × $threads | $1 | $2 | $sets (-c $clients) | $(/usr/bin/python3 -c "print('%.2f' % ($1 / $sets))") |"
    done
done
