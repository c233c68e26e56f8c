#!/usr/bin/env bash
# Runs the real Velicora.exe under wine, in a throwaway prefix of the build
# folder, under a virtual display (the caller wraps this in xvfb-run).
#   wine_test.sh prefix|open|errors WINE64 VELICORA.EXE MSGBOX_PROBE.EXE PAGE WORKDIR
# prefix: makes the prefix; open: deployment, hand-off, association and a
# second start; errors: the message boxes, pressed by msgbox_probe.exe.
set -euo pipefail
mode=$1 wine=$2 exe=$3 probe=$4 page=$5 work=$6
wineserver="$(dirname "$wine")/wineserver"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all LC_ALL=C.UTF-8 HOME="$work/home"
# No Mono or Gecko installers, and no menu entries mirrored into the host's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# wine's browser hand-off ends in xdg-open: this one only writes down what it got.
export PATH="$work/bin:$PATH"

fail() { echo "FALLITO: $*" >&2; exit 1; }
trap '"$wineserver" -k 2>/dev/null || true' EXIT

winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
unixpath() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
settle() { timeout 30 "$wineserver" -w; }  # every wine process gone, registry saved

if [ "$mode" = prefix ]; then
  rm -rf "$work"
  mkdir -p "$work/home" "$work/bin"
  cat > "$work/bin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$@" >> "$work/xdg-open.log"
EOS
  chmod +x "$work/bin/xdg-open"
  # On a busy machine the first boot of a prefix now and then stops half-way
  # ("failed to open ...rundll32.exe"): start over from an empty prefix.
  for try in 1 2 3; do
    if timeout 100 "$wine" wineboot -i && settle &&
      [ -n "$(find "$WINEPREFIX/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Local' 2>/dev/null | head -1)" ]; then
      break
    fi
    [ "$try" = 3 ] && fail "il prefisso di wine non si crea"
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  done
  # Without Gecko the prefix has no .html type; give it the usual one, so
  # that the default handler of the page is wine's browser hand-off.
  "$wine" reg add 'HKLM\Software\Classes\.html' /ve /d htmlfile /f >/dev/null
  settle
  exit 0
fi

[ -d "$WINEPREFIX" ] || fail "prefisso di wine assente"
users="$WINEPREFIX/drive_c/users"
local_dir=$(find "$users" -mindepth 3 -maxdepth 3 -path '*/AppData/Local' ! -path "$users/Public/*" | head -1)
[ -n "$local_dir" ] || fail "cartella AppData/Local non trovata"
deploy="$local_dir/Velicora"
# A wine that is still starting up on a busy machine may answer nothing: ask again.
temp_dir=""
for _ in 1 2 3 4 5; do
  temp_dir=$(unixpath "$("$wine" cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')")
  [ -d "$temp_dir" ] && break
  settle || true
done
[ -d "$temp_dir" ] || fail "cartella temporanea non trovata: $temp_dir"
tag="$(sha256sum "$page" | cut -d' ' -f1) $(stat -c %s "$page")"

# Runs the launcher to its end; extra arguments are passed on.
launch() { timeout 60 "$wine" "$exe" "$@"; }
# The same, writing wine's registry trace to LOG; regWrites LOG counts the
# keys of the association that were opened for writing.
launchTraced() {
  local log=$1
  shift
  WINEDEBUG=-all,trace+reg timeout 60 "$wine" "$exe" "$@" 2>"$log"
}
regWrites() {
  grep -c 'trace:reg:NtCreateKey (0x[0-9a-f]*,L"Software\\\\Classes\\\\\(\.velicora\|Velicora\.Progetto\|Applications\\\\Velicora\.exe\)' "$1" || true
}

snapshot() {
  stat -c '%n %s %y' "$deploy"/Velicora.* "$deploy"/apri-*.js 2>/dev/null
  grep -A1 '^\[Software\\\\Classes\\\\\(\.velicora\|Velicora\.Progetto\|Applications\\\\Velicora\.exe\)' \
    "$WINEPREFIX/user.reg"
}

reg_has() {  # KEY PATTERN
  "$wine" reg query "HKCU\\Software\\Classes\\$1" 2>/dev/null | tr -d '\r' | grep -qF -- "$2" ||
    fail "registro: $1 non contiene $2"
}

if [ "$mode" = open ]; then
  rm -rf "$deploy" "$temp_dir/Velicora" "$work/xdg-open.log"
  project="$work/Progetto d'esempio è.velicora"
  printf '{"rete":"<lan> & città"}\n' > "$project"
  cp "$project" "$work/copia"
  wproject=$(winpath "$project")

  launchTraced "$work/reg1.log" "$wproject" || fail "il lanciatore è uscito con $?"
  settle
  [ "$(regWrites "$work/reg1.log")" -eq 10 ] || fail "chiavi scritte: $(regWrites "$work/reg1.log")"

  cmp -s "$deploy/Velicora.html" "$page" || fail "pagina non distribuita"
  [ "$(cat "$deploy/Velicora.versione")" = "$tag" ] || fail "versione: $(cat "$deploy/Velicora.versione")"
  scripts=("$deploy"/apri-*.js)
  [ ${#scripts[@]} -eq 1 ] && [ -f "${scripts[0]}" ] || fail "script di consegna: ${scripts[*]}"
  name=$(basename "${scripts[0]}")
  [[ $name =~ ^apri-[0-9]{6,20}\.js$ ]] || fail "nome dello script: $name"
  want=$(printf '%s' 'window.velicoraApri={"nome":"Progetto d'"'"'esempio è.velicora","testo":"{\"rete\":\"\u003clan\u003e \u0026 città\"}\n"};')
  [ "$(cat "${scripts[0]}")" = "$want" ] || fail "script: $(cat "${scripts[0]}")"
  [ "$(tail -c 1 "${scripts[0]}" | od -An -c | tr -d ' ')" = '\n' ] || fail "lo script non finisce con un a capo"
  ls "$deploy" | grep -q '\.nuovo$' && fail "file .nuovo rimasti"
  cmp -s "$project" "$work/copia" || fail "il progetto è stato modificato"

  wexe=$(winpath "$exe")
  reg_has .velicora 'Velicora.Progetto'
  reg_has .velicora 'application/x-velicora'
  reg_has .velicora 'document'
  reg_has Velicora.Progetto 'Progetto di Velicora'
  reg_has 'Velicora.Progetto\DefaultIcon' "\"$wexe\",-2"
  reg_has 'Velicora.Progetto\shell\open\command' "\"$wexe\" \"%1\""
  reg_has 'Applications\Velicora.exe\shell\open\command' "\"$wexe\" \"%1\""
  reg_has 'Applications\Velicora.exe\SupportedTypes' '.velicora'
  grep -qF '"Velicora.Progetto"=hex(0):' "$WINEPREFIX/user.reg" || fail "OpenWithProgids senza valore vuoto"


  # A second start with the same page rewrites nothing.
  before=$(snapshot)
  sleep 1
  launchTraced "$work/reg2.log" || fail "seconda partenza: uscita $?"
  settle
  [ "$(regWrites "$work/reg2.log")" -eq 0 ] || fail "la seconda partenza ha riscritto il registro"

  after=$(snapshot)
  [ "$before" = "$after" ] || fail "la seconda partenza ha riscritto: $(diff <(echo "$before") <(echo "$after"))"
  # No browser under wine: with nothing to hand over, the page's plain path
  # goes to the default handler, which is wine's hand-off to xdg-open.
  # (wine's ShellExecute takes a file address's fragment for part of the
  # name, so the first start's address cannot be followed this way.)
  # wine's browser hand-off does not wait for xdg-open: give it a moment.
  for _ in $(seq 50); do [ -s "$work/xdg-open.log" ] && break; sleep 0.2; done
  [ -f "$work/xdg-open.log" ] || fail "il gestore predefinito non è stato chiamato"
  grep -q "AppData/Local/Velicora/Velicora.html\$" "$work/xdg-open.log" || fail "gestore: $(cat "$work/xdg-open.log")"

  # A corrupt version file makes the next start deploy again.
  printf '\xff\xfe rotto' > "$deploy/Velicora.versione"
  launch || fail "versione rotta: uscita $?"
  settle
  [ "$(cat "$deploy/Velicora.versione")" = "$tag" ] || fail "versione non ripristinata"
  cmp -s "$deploy/Velicora.html" "$page" || fail "pagina non ridistribuita"
  echo "wine: 3 passed, 0 failed"
  exit 0
fi

if [ "$mode" = errors ]; then
  # Starts the launcher, lets the probe read and press its message box.
  with_box() {  # OUT ARGS...
    local out=$1
    shift
    rm -f "$out"
    "$wine" "$exe" "$@" &
    local pid=$!
    timeout 60 "$wine" "$probe" "$(winpath "$work")\\$(basename "$out")" 40 || fail "nessuna finestra di messaggio"
    timeout 30 tail --pid=$pid -f /dev/null || fail "il lanciatore non si è chiuso dopo il messaggio"
    wait $pid || fail "il lanciatore è uscito con $?"
  }

  # Too large a project: the message, then the page opens without it.
  rm -rf "$deploy" "$temp_dir/Velicora"
  big="$work/progetto enorme è.velicora"
  truncate -s 209715201 "$big"
  with_box "$work/box1.txt" "$(winpath "$big")"
  want=$(printf 'Velicora non riesce a leggere il file\n%s\n\nil file è troppo grande per essere un progetto di Velicora' "$(winpath "$big")")
  [ "$(cat "$work/box1.txt")" = "$want" ] || fail "messaggio: $(cat "$work/box1.txt")"
  ls "$deploy"/apri-*.js >/dev/null 2>&1 && fail "script scritto per un file troppo grande"
  cmp -s "$deploy/Velicora.html" "$page" || fail "la pagina non è stata distribuita"
  rm -f "$big"
  settle

  # Neither folder usable: the deployment message and an orderly end.
  rm -rf "$deploy" "$temp_dir/Velicora"
  echo blocca > "$deploy"
  echo blocca > "$temp_dir/Velicora"
  with_box "$work/box2.txt"
  prefix=$(printf "Velicora non riesce a preparare la propria pagina nella cartella dell'utente.\n\n")
  case "$(cat "$work/box2.txt")" in
    "$prefix"*Velicora*) ;;
    *) fail "messaggio: $(cat "$work/box2.txt")" ;;
  esac
  [ "$(cat "$deploy")" = blocca ] && [ "$(cat "$temp_dir/Velicora")" = blocca ] || fail "file altrui toccati"
  rm -f "$deploy" "$temp_dir/Velicora"
  settle
  echo "wine: 2 passed, 0 failed"
  exit 0
fi

fail "modo sconosciuto: $mode"
