#!/usr/bin/env bash
# Installs what is needed, builds the application and starts it. Arguments are passed
# to the application (for example a PDF to open).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
bash scripts/install-desktop-entry.sh build/release/ludrin-paper
exec build/release/ludrin-paper "$@"
