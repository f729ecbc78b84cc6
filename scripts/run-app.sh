#!/usr/bin/env bash
# Installs what is needed, builds the application and starts it. Arguments are passed
# to the application (for example a PDF to open).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
# A release build checks update signatures with LUDRIN_UPDATER_PUBKEY (base64 of the minisign public-key
# file). Without it this local build is made without self-update, and says so in its settings.
if [ -n "${LUDRIN_UPDATER_PUBKEY:-}" ]; then
  cmake --preset release -DLUDRIN_UPDATES_OFF=OFF -DLUDRIN_UPDATER_PUBKEY="$LUDRIN_UPDATER_PUBKEY"
else
  echo "No LUDRIN_UPDATER_PUBKEY set: building without self-update (updates are not configured in this build)"
  cmake --preset release -DLUDRIN_UPDATES_OFF=ON
fi
cmake --build --preset release -j "$(nproc)"
bash scripts/install-desktop-entry.sh build/release/ludrin-paper

# The default build signs in against the local training-service stand-in (127.0.0.1:47810):
# start it for this run unless something already listens there or LUDRIN_NO_STAND_IN is set.
if [ -z "${LUDRIN_NO_STAND_IN:-}" ] && ! (exec 3<>/dev/tcp/127.0.0.1/47810) 2>/dev/null; then
  node tests/stand-ins/training-service/server.mjs --port 47810 &
  stand_in=$!
  trap 'kill "$stand_in" 2>/dev/null || true' EXIT
fi
build/release/ludrin-paper "$@"
