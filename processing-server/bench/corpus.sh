#!/usr/bin/env bash
# Every PDF-input tool of the processing server over the real-world corpus (../shared/corpus/real-world from
# the project root), each output checked with qpdf --check. Prints per tool: valid inputs refused, invalid
# outputs from valid inputs, 5xx answers, hangs and server deaths; the cases behind them go to faults.tsv.
# Usage: bash processing-server/bench/corpus.sh [jar [corpus folder [output folder [options]]]]
#   options: --tools a,b  --limit N  --every N  --heavy-every N  --clients N  (see CorpusRun.java)
# Without a jar it builds the archive standalone into /tmp/ps-bench-build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
jar="${1:-}"
if [ -z "$jar" ]; then
  cmake -S "$here/.." -B /tmp/ps-bench-build -DBUILD_TESTING=OFF >/dev/null
  cmake --build /tmp/ps-bench-build --target vantorel_pdf_jar >/dev/null
  jar="$(ls /tmp/ps-bench-build/resources/libs/vantorel-pdf-*.jar | head -1)"
fi
corpus="${2:-$here/../../../shared/corpus/real-world}"
out="${3:-/tmp/corpus-run}"
exec java -Xmx1g -Djava.awt.headless=true "$here/CorpusRun.java" "$jar" "$corpus" "$out" "${@:4}"
