#!/usr/bin/env bash
# Installs what is needed, builds Lumenta, lays out a demo studio database in a
# fresh folder and starts the program there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target lumenta lumenta-admin hce300_simulator porvale

studio=$(mktemp -d "${TMPDIR:-/tmp}/lumenta-demo.XXXXXX")
cd "$studio"
"$root/build/data/lumenta-admin" demo qorimdata.db

cat <<TEXT

演示影楼 (demo studio): $studio/qorimdata.db
登录 (log in): 用户名 周经理 (工号 001) 或 林小雨 (002)、陈晓峰 (003)、郑会计 (010)，密码 1234

TEXT

# No reader in a demo: the simulated card device is chosen explicitly.
export LUMENTA_CARD_LIBRARY="$root/build/platform/libHCE300_Simulator.so"
# Nor a GSM modem: the SMS program (porvale, built beside lumenta) is told to
# use its simulated device, which reports every message to a number as sent.
export LUMENTA_SMS_DEVICE=simulated

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under a virtual X server (xvfb-run)."
  exec xvfb-run -a "$root/build/app/lumenta"
fi
exec "$root/build/app/lumenta"
