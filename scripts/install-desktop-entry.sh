#!/usr/bin/env bash
# Puts the desktop entry of a built program in place for the current user, so the desktop
# starts it for links of the "diduzidavez" scheme and offers it for PDF documents:
#   scripts/install-desktop-entry.sh build/release/ludrin-paper
# The entry goes to $XDG_DATA_HOME/applications (default ~/.local/share/applications).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="$(realpath "${1:?usage: $0 <path to the built program>}")"
[ -x "$binary" ] || { echo "not an executable: $binary" >&2; exit 1; }

entry_id="com.diduzidavez.desktop.desktop"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"

# Exec quoting of the desktop-entry format: the path in double quotes, with ", `, $ and \
# escaped by a backslash; in the file's own string syntax each backslash is doubled again.
quoted="$(printf '%s' "$binary" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')"
template="$(<"$here/config/linux/$entry_id.in")"
exec_value="\"$quoted\""
tmp="$(mktemp "$apps/.entry.XXXXXX")"
printf '%s\n' "${template//@EXEC@/"$exec_value"}" > "$tmp"
mv -f "$tmp" "$apps/$entry_id"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$apps" || true
fi
# Our own scheme has no other handler: make this program its default.
if command -v gio >/dev/null 2>&1; then
  gio mime x-scheme-handler/diduzidavez "$entry_id" >/dev/null 2>&1 || true
fi
echo "Installed $apps/$entry_id"

# Self-update replaces the program's whole folder, so only the installed layout's own folder (named
# ludrin-rivor, as `cmake --install` makes it) is marked, when this user may write it and it is not in the
# package manager's place (/usr). A build tree or a shared folder such as /usr/bin is never marked.
folder="$(dirname "$binary")"
if [ "$(basename "$folder")" = "ludrin-rivor" ] && [ "${folder#/usr/}" = "$folder" ] && [ -w "$folder" ] && [ -w "$(dirname "$folder")" ]; then
  [ -e "$folder/.ludrin-install" ] || printf 'installed\n' > "$folder/.ludrin-install"
  echo "This copy updates itself ($folder/.ludrin-install)"
else
  echo "This copy does not update itself: only a per-user installed copy (cmake --install) does"
fi
