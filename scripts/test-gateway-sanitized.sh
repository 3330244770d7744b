#!/usr/bin/env bash
# Builds the Vantrel gateway library and its tests with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer in a separate build
# directory, runs the tests, then runs each libFuzzer target (reply parser,
# header parser, ini parser) for a bounded time.
#
# Usage (from anywhere): scripts/test-gateway-sanitized.sh
# Environment:
#   BUILD_DIR          build directory (default: <repo>/build-asan)
#   FUZZ_SECONDS       time per fuzz target (default: 20)
#   JOBS               parallel build jobs (default: 2)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-asan}"
FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
JOBS="${JOBS:-2}"

SAN_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"

cmake -S "$ROOT" -B "$BUILD_DIR" \
  -DLUMENTA_GATEWAY_ONLY=ON \
  -DVANTREL_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_C_FLAGS=$SAN_FLAGS" \
  "-DCMAKE_CXX_FLAGS=$SAN_FLAGS" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"

cmake --build "$BUILD_DIR" -j"$JOBS" --target \
  vantrel vantrel_gateway_tests vantrel_c_host \
  vantrel_fuzz_reply vantrel_fuzz_header vantrel_fuzz_ini

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

ctest --test-dir "$BUILD_DIR" -L gateway --output-on-failure -j"$JOBS"

# Fuzzing: each target from a fresh corpus directory (seeded with a few
# typical inputs), bounded in time. Any crash or sanitizer report fails.
FUZZ_WORK="$BUILD_DIR/fuzz-work"
rm -rf "$FUZZ_WORK"
mkdir -p "$FUZZ_WORK"/{reply,header,ini,tmp}
printf '5'                                   > "$FUZZ_WORK/reply/plain"
printf -- '-3: error text'                   > "$FUZZ_WORK/reply/negative"
printf 'text?Used=3&Left=%%33%%37+x'         > "$FUZZ_WORK/reply/fields"
printf ' 1380\xa3\xbb138\r\n139 ;;140'       > "$FUZZ_WORK/reply/numbers"
printf '\x05HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\n12' > "$FUZZ_WORK/header/text"
printf '\x01HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF89a'                  > "$FUZZ_WORK/header/binary"
printf '\x00http://127.0.0.1:8080/gw/sendsms.asp?User=a'                               > "$FUZZ_WORK/header/url"
printf '\r\n[SMSAgent]\r\nServerURL=http://h/\r\nUserName=a\\\\b\r\nUserPass=x\\r\\ny\r\n' > "$FUZZ_WORK/ini/written"
printf '[[smsagent] x\n  username=1\nUserName=2\n[Broken\nkey\n'                       > "$FUZZ_WORK/ini/rules"

export TMPDIR="$FUZZ_WORK/tmp"
for target in reply header ini; do
  echo "== fuzzing $target for ${FUZZ_SECONDS}s"
  log="$FUZZ_WORK/$target.log"
  if ! (cd "$FUZZ_WORK" && "$BUILD_DIR/gateway/fuzz/vantrel_fuzz_$target" \
          -max_total_time="$FUZZ_SECONDS" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
          "$FUZZ_WORK/$target") >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fuzz target $target failed (log: $log, reproducer: $FUZZ_WORK/crash-*)"
    exit 1
  fi
  grep -E '^(#[0-9]+[[:space:]]+DONE|Done )' "$log" || true
done
echo "gateway sanitized tests and fuzzing: passed"
