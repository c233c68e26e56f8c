#!/usr/bin/env bash
# Builds the page and opens it in Chromium in application mode; without a
# display it prints where the page is. An optional fragment such as
# "#esempio" is passed on to the page.
set -euo pipefail
cd "$(dirname "$0")/.."

fragment="${1:-}"
if [[ -n "$fragment" && ! "$fragment" =~ ^#[A-Za-z0-9\&=._-]*$ ]]; then
  echo "run-page: frammento non valido: $fragment" >&2
  exit 2
fi

make --no-print-directory page
page="$PWD/build/page/Velicora.html"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Nessuno schermo disponibile. La pagina è qui: $page"
  exit 0
fi

browser="$(command -v chromium || command -v chromium-browser || command -v google-chrome || true)"
if [[ -z "$browser" ]]; then
  echo "Chromium non trovato. La pagina è qui: $page"
  exit 0
fi

args=("--app=file://${page// /%20}$fragment" --no-first-run --no-default-browser-check)
# Chromium refuses to run as root with its sandbox on.
if [[ "$(id -u)" -eq 0 ]]; then args+=(--no-sandbox); fi
"$browser" "${args[@]}" >/dev/null 2>&1 &
echo "Velicora aperto in $browser: $page$fragment"
