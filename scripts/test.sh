#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the unit and
# window tests on SQLite and on a real PostgreSQL server started here, then the
# gateway library's sanitizer and fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2

pgdir=$(mktemp -d /tmp/lumenta-pg.XXXXXX)
chmod 755 "$pgdir"
# The server and every test database go at the end: a whole run leaves
# thousands of small databases behind, gigabytes in all.
trap 'bash scripts/pg-test-server.sh stop "$pgdir"; rm -rf "$pgdir"' EXIT
LUMENTA_TEST_PG=$(bash scripts/pg-test-server.sh start "$pgdir" "${LUMENTA_TEST_PG_PORT:-54329}")
export LUMENTA_TEST_PG LUMENTA_REQUIRE_PG=1
export QT_QPA_PLATFORM=offscreen

status=0
log="$pgdir/ctest.log"
ctest --test-dir build --output-on-failure -j2 2>&1 | tee "$log" || true
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$summary")
if [ -z "$summary" ]; then total=1; failed=1; fi
passed=$((total - failed))

if [ -f scripts/test-gateway-sanitized.sh ]; then
  if bash scripts/test-gateway-sanitized.sh; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
fi

[ "$failed" -eq 0 ] || status=1
echo "summary: $passed passed, $failed failed"
exit $status
