#!/usr/bin/env bash
# Measures the build the way a developer and CI pay for it, for one or more
# revisions side by side, each in a fresh clone of its own:
#   - a clean configure + build with an empty compiler cache (a fresh machine),
#   - the same again with the cache the first build left (CI on a developer's
#     machine, which keeps its cache between runs),
#   - a rebuild after editing one .cpp of a subsystem, after editing
#     data/Database.h (included nearly everywhere) and after editing a test,
#   - the twenty slowest translation units and the time spent linking.
# Each figure is wall-clock seconds and CPU seconds (user + system of every
# process): on a busy machine the CPU seconds still compare.
#
#   scripts/measure-build.sh [--test] REV [REV ...]
#     --test   also times the whole `bash scripts/test.sh` in a fresh clone
#
# Example: scripts/measure-build.sh 3c6b2c3 HEAD
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

run_tests=0
if [ "${1:-}" = "--test" ]; then run_tests=1; shift; fi
[ $# -gt 0 ] || set -- HEAD

work=$(mktemp -d /tmp/lumenta-measure.XXXXXX)
trap 'rm -rf "$work"' EXIT
results="$work/results.txt"
: >"$results"

# cputime CMD...: runs CMD, prints "wall cpu" in seconds.
cputime() {
  local out="$work/time.$$"
  /usr/bin/time -f '%e %U %S' -o "$out" "$@" >>"$work/build.log" 2>&1
  awk '{ printf "%.1f %.1f\n", $1, $2 + $3 }' "$out"
}

# The clone's own configure line, as scripts/test.sh runs it.
configure() { cmake -S "$1" -B "$1/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; }
build() { configure "$1" && cmake --build "$1/build" -j2; }

# edit FILE: a change of content (a comment line), as a developer's edit is;
# the compiler cache must not hide it.
edit() { printf '\n// measured edit %s\n' "$(date +%s%N)" >>"$1"; }

record() { printf '%-10s %-34s %8s s wall %8s s cpu\n' "$1" "$2" "$3" "$4" | tee -a "$results"; }

for rev in "$@"; do
  sha=$(git -C "$root" rev-parse --short "$rev")
  src="$work/$sha"
  git clone -q "$root" "$src"
  git -C "$src" checkout -q "$sha"
  export CCACHE_DIR="$work/ccache-$sha"   # an empty cache of this clone's own

  read -r wall cpu < <(cputime build "$src")
  record "$sha" "clean build, empty cache" "$wall" "$cpu"
  cp "$src/build/.ninja_log" "$work/ninja_log.$sha"

  rm -rf "$src/build"
  read -r wall cpu < <(cputime build "$src")
  record "$sha" "clean build, kept cache" "$wall" "$cpu"

  for f in customers/CustomerEditor.cpp data/Database.h tests/data/tst_money.cpp; do
    edit "$src/$f"
    read -r wall cpu < <(cputime cmake --build "$src/build" -j2)
    record "$sha" "rebuild after editing $(basename "$f")" "$wall" "$cpu"
  done
  git -C "$src" checkout -q -- .

  # .ninja_log (v5): start end mtime output hash, times in ms.
  echo "$sha: twenty slowest steps of the clean build (s)" | tee -a "$results"
  awk -F'\t' 'NR > 1 { printf "%7.1f  %s\n", ($2 - $1) / 1000, $4 }' "$work/ninja_log.$sha" \
    | sort -rn | head -20 | tee -a "$results"
  awk -F'\t' 'NR > 1 && $4 !~ /\.(o|gch|pch|a)$/ && $4 !~ /(autogen|timestamp|\.h|\.cpp|\.hxx|\.cxx)$/ \
      { links += ($2 - $1); n++ } END { printf "%s: %d links, %.1f s linking in all\n", "'"$sha"'", n, links / 1000 }' \
    "$work/ninja_log.$sha" | tee -a "$results"

  if [ "$run_tests" -eq 1 ]; then
    rm -rf "$src"
    git clone -q "$root" "$src"
    git -C "$src" checkout -q "$sha"
    export CCACHE_DIR="$work/ccache-$sha-test"
    read -r wall cpu < <(cputime bash "$src/scripts/test.sh")
    record "$sha" "bash scripts/test.sh, fresh clone" "$wall" "$cpu"
  fi
  rm -rf "$src"
done

echo
echo "== summary"
cat "$results"
