#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Quorvel with its tests and runs every test
# against real services started here (PostgreSQL on loopback, CUPS with a PDF printer).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$(nproc)"

# Each script in scripts/services starts one service for the tests, exports what the
# tests need to reach it and registers its own stop with the shared trap.
stop_actions=()
stop_services() {
  local i
  for ((i = ${#stop_actions[@]} - 1; i >= 0; i--)); do eval "${stop_actions[i]}" || true; done
}
trap stop_services EXIT
for service in scripts/services/*.sh; do
  [ -e "$service" ] || continue
  # shellcheck source=/dev/null
  source "$service"
done

cd "$root"
ctest --test-dir build/release --output-on-failure -j2 --timeout 600
