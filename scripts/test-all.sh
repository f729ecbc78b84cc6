#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: native and
# processing-server tests through CTest, then the web interface's unit and browser tests.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh

jobs="$(nproc)"
cmake --preset test
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$jobs"

# The browser tests run the processing server archive that the build above made.
export PROCESSING_SERVER_JAR="$here/build/test/resources/libs/vantorel-pdf-3.3.0.jar"
cd frontend/editor
npm run --if-present test
npm run --if-present test:e2e
