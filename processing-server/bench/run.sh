#!/usr/bin/env bash
# Benchmark of the processing server against qpdf (merge) and ghostscript /ebook (compress), or with "ocr"
# after the archive, OCR through the server against OCRmyPDF called directly, or with "office" a 20-page DOCX
# to PDF against a LibreOffice already running (for both, an archive from before a change may follow: its
# figure is measured in the same interleaved run).
# With "slow" after the archive: 40 slow clients against the configuration call (90 s).
# Usage: bash processing-server/bench/run.sh [path/to/vantorel-pdf-<version>.jar [ocr|office [before.jar]|slow]]
# Without an argument it builds the archive standalone into /tmp/ps-bench-build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
jar="${1:-}"
if [ -z "$jar" ]; then
  cmake -S "$here/.." -B /tmp/ps-bench-build -DBUILD_TESTING=OFF >/dev/null
  cmake --build /tmp/ps-bench-build --target vantorel_pdf_jar >/dev/null
  jar="$(ls /tmp/ps-bench-build/resources/libs/vantorel-pdf-*.jar | head -1)"
fi
exec java -Xmx2g -Djava.awt.headless=true -cp "$jar" "$here/Bench.java" "$jar" "${@:2}"
