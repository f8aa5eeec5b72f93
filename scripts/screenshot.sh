#!/usr/bin/env bash
# Takes the README's screenshots: the desktop program under Xvfb with a prepared data folder
# whose names were checked against a small WHOIS server on 127.0.0.1 (nothing else is asked).
#
#   scripts/screenshot.sh [BUILD_DIR]       writes docs/screenshot-1600x1000.png and
#                                           docs/screenshot-1024x700.png
#
# Needs Xvfb (package xvfb), ImageMagick's import (package imagemagick) and python3; the
# desktop program and orvandel-cli must be built. GRAB names another program that saves the
# whole screen to the file it is given (for one made with Qt's QScreen::grabWindow), instead of
# import.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs
grab=${GRAB:-}
for tool in Xvfb python3 ${grab:-import}; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A WHOIS server: the names listed as taken are registered, the rest are free.
cat >"$work/whois.py" <<'PY'
import socketserver, sys
TAKEN = {"bluehotel", "sunvalley", "greenleaf", "moonlight", "redapple", "bluesky"}
class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        name = self.rfile.readline().decode("ascii", "replace").strip().lstrip("=").lower()
        stem, _, zone = name.partition(".")
        if stem in TAKEN and zone != "net":
            reply = (f"Domain Name: {name.upper()}\r\n"
                     f"Registrar WHOIS Server: whois.registrar.example\r\n"
                     f"Registrar URL: http://www.registrar.example\r\n"
                     f"Updated Date: 2025-03-01T10:00:00Z\r\n"
                     f"Creation Date: 2009-06-15T08:30:00Z\r\n"
                     f"Registry Expiry Date: 2027-06-15T08:30:00Z\r\n"
                     f"Registrar: Example Registrar, Inc.\r\n"
                     f"Domain Status: clientTransferProhibited\r\n"
                     f"Name Server: NS1.REGISTRAR.EXAMPLE\r\n")
        else:
            reply = f'No match for "{name.upper()}".\r\n'
        self.wfile.write(reply.encode("ascii"))
server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$work/whois.py" >"$work/port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

cli() { "$build/bin/orvandel-cli" --config-dir "$work/config" --data-dir "$work/data" "$@"; }
for key in WhoisServerCom WhoisServerNet WhoisServerOrg FallbackWhoisServer; do
  cli config set "Options\\$key" string "127.0.0.1:$port" >/dev/null
done
# Nothing is asked of the machine's resolver, and the small server is not paced.
cli config set 'Options\DnsServers' string 127.0.0.1:9 >/dev/null
cli servers rate "127.0.0.1:$port" 0 >/dev/null
cli generate --mode direct --zones .com,.net --text "$(printf '%s\n' \
  BlueHotel SunValley GreenLeaf MoonLight RedApple BlueSky \
  QuietHarbor PaperKite SilverFern AmberField CopperOwl)" >/dev/null
# WHOIS only: the small server above answers; RDAP would ask the registries.
cli lookup --type whois --ranks none --timeout 5 >/dev/null 2>&1 || true
# The first-start files are applied here, so the window opens without its progress dialog.
cli update >/dev/null 2>&1

shoot() {
  local width=$1 height=$2 display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  pids+=("$xvfb")
  sleep 1
  # The window placement record: normal state, the whole screen (no window manager runs here).
  local record
  record=$(python3 -c "import struct,sys; w,h=map(int,sys.argv[1:]); \
print(struct.pack('<11i',44,0,1,-1,-1,-1,-1,0,0,w,h).hex())" "$width" "$height")
  cli config set 'WndPosition\PosData' binary "$record" >/dev/null
  cli config set 'WndPosition\ListSplitter' string '' >/dev/null
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/bin/orvandel" --config-dir "$work/config" \
    --data-dir "$work/data" >/dev/null 2>&1 &
  local app=$!
  pids+=("$app")
  sleep 3
  # With xdotool (package xdotool) the third row (the first registered name) is selected, so
  # the details pane
  # shows its reply; without it the pane shows its hint.
  if command -v xdotool >/dev/null; then
    DISPLAY=$display xdotool mousemove 60 302 click 1 >/dev/null 2>&1 || true
    sleep 1
  fi
  if [ -n "$grab" ]; then
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$grab" "$out/screenshot-${width}x${height}.png"
  else
    DISPLAY=$display import -window root "$out/screenshot-${width}x${height}.png"
  fi
  kill "$app" "$xvfb" 2>/dev/null || true
  wait "$app" "$xvfb" 2>/dev/null || true
}
mkdir -p "$out"
shoot 1600 1000
shoot 1024 700
echo "screenshot: wrote $out/screenshot-1600x1000.png and $out/screenshot-1024x700.png"
