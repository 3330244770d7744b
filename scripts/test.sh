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
trap 'bash scripts/pg-test-server.sh stop "$pgdir"' EXIT
LUMENTA_TEST_PG=$(bash scripts/pg-test-server.sh start "$pgdir" "${LUMENTA_TEST_PG_PORT:-54329}")
export LUMENTA_TEST_PG LUMENTA_REQUIRE_PG=1
export QT_QPA_PLATFORM=offscreen

status=0
ctest --test-dir build --output-on-failure -j2 || status=1

if [ -f scripts/test-gateway-sanitized.sh ]; then
  bash scripts/test-gateway-sanitized.sh || status=1
fi
exit $status
