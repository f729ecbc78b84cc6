#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12 (run as root).
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

APT_PACKAGES=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev
  nlohmann-json3-dev libcurl4-openssl-dev libbrotli-dev brotli
  libsecret-1-dev libsodium-dev libssl-dev openssl libcpp-httplib-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpoppler-glib-dev poppler-utils
  xvfb xauth webkit2gtk-driver chromium chromium-headless-shell
  gnome-keyring dbus-x11
  libglib2.0-bin
  openjdk-17-jdk-headless libpdfbox2-java libjetty9-java libservlet-api-java libjackson2-databind-java
  qpdf ghostscript
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui libreoffice-draw-nogui python3-uno
  weasyprint pandoc calibre img2pdf unar librsvg2-bin libemail-outlook-message-perl
  ocrmypdf tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-fra unpaper
  libbcprov-java libbcpkix-java
  softhsm2 p11-kit-modules libnss3-tools
  zbar-tools qrencode
  nodejs
  python3 imagemagick
  fonts-noto-core fonts-urw-base35 fonts-droid-fallback fonts-nanum fonts-arphic-uming
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Web interface dependencies, from the committed lock file. With LUDRIN_WEB_DEPS_IN_BUILD=1 the CMake build installs
# them itself (cmake/BuildWeb.cmake), beside the native compile.
web="$here/frontend/editor"
if [ -f "$web/package-lock.json" ] && [ "${LUDRIN_WEB_DEPS_IN_BUILD:-}" != 1 ]; then
  stamp="$web/node_modules/.install-stamp"
  if [ ! -f "$stamp" ] || [ "$web/package-lock.json" -nt "$stamp" ]; then
    (cd "$web" && npm ci --no-audit --no-fund)
    touch "$stamp"
  fi
fi
