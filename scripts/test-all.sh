#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: native and processing-server tests through CTest,
# the web interface's unit tests and its browser tests. After the build the three runners go side by side; each one's
# output goes to build/test/logs/<runner>.log and is printed whole once that runner is done, closing summary included.
# The script fails when any runner fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
started=$SECONDS
stage() { printf '=== %s (%d s since the start)\n' "$1" "$((SECONDS - started))"; }

# The web interface's packages are installed by the build, beside the native compile.
LUDRIN_WEB_DEPS_IN_BUILD=1 bash scripts/install-deps.sh
stage "dependencies installed"

cores="$(nproc)"
# The runners share the cores: CTest and the unit tests take half each, the browser tests pick their own number
# of workers (vitest.e2e.config.ts). The unit tests and CTest are done long before the browser tests.
half=$(( cores > 1 ? cores / 2 : 1 ))
cmake --preset test
cmake --build --preset test -j "$cores"
stage "build done"

# The browser tests run the processing server archive that the build above made.
export PROCESSING_SERVER_JAR="$here/build/test/resources/libs/vantorel-pdf-3.3.0.jar"
logs="$here/build/test/logs"
mkdir -p "$logs"
names=()
pids=()
# Each runner goes in a process group of its own; stopped from outside, the script takes them (and their browsers and
# servers) with it.
trap 'for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || true; done; exit 130' INT TERM
launch() {
  local name="$1"
  shift
  setsid bash -c 'begun=$SECONDS; status=0; "$@" || status=$?; echo "=== $0 took $((SECONDS - begun)) s"
    echo "=== processor time of its processes, user and system:"; times; exit "$status"' \
    "$name" "$@" >"$logs/$name.log" 2>&1 &
  pids+=("$!")
  names+=("$name")
}
# The browser tests start first (their set-up builds the app against a stand-in); their output comes last.
launch browser-tests bash -c 'cd frontend/editor && npm run --if-present test:e2e'
launch ctest ctest --preset test -j "$half"
launch unit-tests env VITEST_MAX_WORKERS="$half" bash -c 'cd frontend/editor && npm run --if-present test'

failed=()
for i in 1 2 0; do
  status=0
  wait "${pids[$i]}" || status=$?
  printf '\n=== %s: output (exit status %d)\n' "${names[$i]}" "$status"
  cat "$logs/${names[$i]}.log"
  stage "${names[$i]} finished"
  if [ "$status" -ne 0 ]; then failed+=("${names[$i]}"); fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]} (logs in $logs)"
  exit 1
fi
echo "All test runners passed ($((SECONDS - started)) s)"
