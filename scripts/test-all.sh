#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: native and processing-server tests through CTest,
# the web interface's unit tests and its browser tests. The runners go side by side, most of them beside the native
# build; each one's output goes to build/test/logs/<runner>.log and is printed whole once that runner is done,
# closing summary included.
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
# The runners share the cores: each CTest run and the unit tests take half of them, the browser tests pick their own
# number of workers (vitest.e2e.config.ts).
half=$(( cores > 1 ? cores / 2 : 1 ))
logs="$here/build/test/logs"
names=()
pids=()
# Each runner goes in a process group of its own; stopped from outside, the script takes them (and their browsers and
# servers) with it.
stop_runners() { for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || true; done; }
trap 'stop_runners; exit 130' INT TERM
launch() {
  local name="$1"
  shift
  setsid bash -c 'begun=$SECONDS; status=0; "$@" || status=$?; echo "=== $0 took $((SECONDS - begun)) s"
    echo "=== processor time of its processes, user and system:"; times; exit "$status"' \
    "$name" "$@" >"$logs/$name.log" 2>&1 &
  pids+=("$!")
  names+=("$name")
  stage "$name started"
}

# The browser tests, the unit tests and the processing server's tests need only the web interface (its packages, its
# bundle and fonts) and the processing server's archives, so they start as soon as those are built, beside the
# native build; the native tests start once that is done. The browser tests are the longest runner and start first.
# Their set-up builds the app into a folder of its own, apart from the dist/ the native build embeds.
cmake --preset test
cmake --build --preset test -j "$cores" --target ludrin_web_deps vantorel_pdf_jar vantorel_pdf_tests vantorel_pdf_fonts
mkdir -p "$logs"
stage "web interface and processing server built"
export PROCESSING_SERVER_JAR="$here/build/test/resources/libs/vantorel-pdf-3.3.0.jar"
export E2E_DIST_DIR="$here/build/test/e2e-dist"
launch browser-tests bash -c 'cd frontend/editor && npm run --if-present test:e2e'
launch server-tests ctest --preset test -j "$half" -R '^processing_server[.]'
launch unit-tests env VITEST_MAX_WORKERS="$half" bash -c 'cd frontend/editor && npm run --if-present test'
if ! cmake --build --preset test -j "$cores"; then
  stop_runners
  echo "FAILED: the build"
  exit 1
fi
stage "build done"
launch native-tests ctest --preset test -j "$half" -E '^processing_server[.]'

# Each runner's output is printed whole once it is done, the browser tests' last.
failed=()
for i in 2 1 3 0; do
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
