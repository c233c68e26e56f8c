#!/usr/bin/env bash
# Runs the POSIX launcher against a throwaway HOME with a stand-in browser.
#   posix_test.sh LAUNCHER PAGE WORKDIR
set -euo pipefail
readonly_mode=0
if [ "${1:-}" = --readonly ]; then
  readonly_mode=1
  shift
fi
exe=$1 page=$2 work=$3

mkdir -p "$work"
find "$work" -mindepth 1 -delete
mkdir -p "$work/home" "$work/bin" "$work/tmp" "$work/progetti"
export HOME="$work/home" TMPDIR="$work/tmp" LC_ALL=C.UTF-8
unset XDG_CACHE_HOME XDG_DATA_HOME XDG_CONFIG_HOME
export PATH="$work/bin:$PATH"

# Stand-ins that only write down how they were called.
for tool in chromium update-mime-database update-desktop-database xdg-open; do
  cat > "$work/bin/$tool" <<EOS
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done > "$work/$tool.log"
EOS
  chmod +x "$work/bin/$tool"
done

passed=0
fail() { echo "FALLITO: $*" >&2; exit 1; }
ok() { passed=$((passed + 1)); }
tag="$(sha256sum "$page" | cut -d' ' -f1) $(stat -c %s "$page")"
deploy="$HOME/.cache/Velicora"
uid=$(id -u)

run() {  # runs the launcher, keeping its messages in $work/err
  rm -f "$work/chromium.log"
  timeout 20 "$exe" "$@" 2>"$work/err"
}
browserArgs() {  # the arguments the browser must have got for FRAGMENT in FOLDER
  printf -- '--app=file://%s/Velicora.html#%s\n--start-maximized\n--no-first-run\n--no-default-browser-check\n' "$1" "$2"
  if [ "$uid" -eq 0 ]; then printf -- '--no-sandbox\n'; fi
}
# Everything in the work folder except the places the launcher may write.
outside() {
  find "$work" \( -path "$deploy" -o -path "$HOME/.local/share" -o -path "$work/tmp/velicora-$uid" \
    -o -name '*.log' -o -path "$work/err" \) -prune -o ! -type d -printf '%p %s %T@\n' | sort
}

# A deployment folder that has become read-only: the page goes to the
# private temporary folder and the old copy stays as it was. Permissions
# bind only ordinary users, so root runs this part as nobody.
if [ $readonly_mode -eq 1 ]; then
  run || fail "uscita $?"
  rm "$deploy/Velicora.versione"
  printf 'vecchia' > "$deploy/Velicora.html"
  chmod 555 "$deploy"
  run || fail "uscita $?"
  chmod 755 "$deploy"
  fallback="$work/tmp/velicora-$uid/Velicora"
  cmp -s "$fallback/Velicora.html" "$page" || fail "pagina non nella cartella temporanea"
  [ "$(cat "$deploy/Velicora.html")" = vecchia ] && [ ! -e "$deploy/Velicora.versione" ] || fail "cartella in sola lettura toccata"
  diff <(browserArgs "$fallback" exe) "$work/chromium.log" >&2 || fail "argomenti del browser"
  echo "posix: 1 passed, 0 failed"
  exit 0
fi

# 0. Nothing is made in the temporary folder while the cache folder serves.
run_made_tmp() { [ -n "$(ls -A "$work/tmp")" ]; }

# 1. A project with quotes, spaces and non-ASCII letters in its name, and
#    a text that is not all UTF-8.
project="$work/progetti/l'\"esempio\" è.velicora"
printf '{"rete":"<lan> & città \xff fine\xe2\x80\xa8"}' > "$project"
before=$(outside)
run "$project" || fail "uscita $?"
cmp -s "$deploy/Velicora.html" "$page" || fail "pagina non distribuita"
[ "$(cat "$deploy/Velicora.versione")" = "$tag" ] || fail "versione: $(cat "$deploy/Velicora.versione")"
scripts=("$deploy"/apri-*.js)
[ ${#scripts[@]} -eq 1 ] && [ -f "${scripts[0]}" ] || fail "script: ${scripts[*]}"
name=$(basename "${scripts[0]}")
want='window.velicoraApri={"nome":"l'"'"'\"esempio\" è.velicora","testo":"{\"rete\":\"\u003clan\u003e \u0026 città \ufffd fine\u2028\"}"};'
[ "$(cat "${scripts[0]}")" = "$want" ] || fail "script: $(cat "${scripts[0]}")"
diff <(browserArgs "$deploy" "exe&apri=$name") "$work/chromium.log" >&2 || fail "argomenti del browser"
[ "$(outside)" = "$before" ] || fail "scritto fuori dalla cartella: $(diff <(echo "$before") <(outside))"
run_made_tmp && fail "cartella temporanea creata senza bisogno"
ok

# 2. Association in the user's data folder, refreshed once.
desktop="$HOME/.local/share/applications/velicora.desktop"
grep -qxF "Exec=\"$exe\" %f" "$desktop" || fail "voce .desktop: $(cat "$desktop")"
grep -qxF 'MimeType=application/x-velicora;' "$desktop" || fail "tipo nella voce .desktop"
grep -qF '<glob pattern="*.velicora"/>' "$HOME/.local/share/mime/packages/velicora.xml" || fail "tipo MIME"
[ "$(cat "$work/update-mime-database.log")" = "$HOME/.local/share/mime" ] || fail "update-mime-database"
ok

# 3. A second start rewrites nothing and opens the page without a project.
stamps() { stat -c '%n %y' "$deploy"/Velicora.* "$desktop" "$HOME/.local/share/mime/packages/velicora.xml"; }
s1=$(stamps)
rm -f "$work/update-mime-database.log"
sleep 0.05
run || fail "seconda partenza: uscita $?"
[ "$(stamps)" = "$s1" ] || fail "la seconda partenza ha riscritto"
[ ! -e "$work/update-mime-database.log" ] || fail "associazione rinnovata senza motivo"
diff <(browserArgs "$deploy" exe) "$work/chromium.log" >&2 || fail "argomenti del browser"
ok

# 4. A corrupt version file: the page is deployed again.
printf '\x00\xff rotto' > "$deploy/Velicora.versione"
run || fail "uscita $?"
[ "$(cat "$deploy/Velicora.versione")" = "$tag" ] || fail "versione non ripristinata"
ok

# 5. Too large a project: the message, then the page without it.
big="$work/progetti/enorme.velicora"
truncate -s 209715201 "$big"
before=$(outside)
run "$big" || fail "uscita $?"
grep -qF "Velicora non riesce a leggere il file" "$work/err" || fail "messaggio: $(cat "$work/err")"
grep -qF "il file è troppo grande per essere un progetto di Velicora" "$work/err" || fail "messaggio: $(cat "$work/err")"
diff <(browserArgs "$deploy" exe) "$work/chromium.log" >&2 || fail "argomenti del browser"
[ "$(outside)" = "$before" ] || fail "scritto fuori dalla cartella"
rm -f "$big"
ok

# 6. A pipe named like a project neither blocks nor crashes the launcher.
mkfifo "$work/progetti/tubo.velicora"
run "$work/progetti/tubo.velicora" || fail "uscita $?"
grep -qF "non è un file ordinario" "$work/err" || fail "messaggio: $(cat "$work/err")"
diff <(browserArgs "$deploy" exe) "$work/chromium.log" >&2 || fail "argomenti del browser"
ok

# 7. A cache folder that cannot be used: the private temporary folder instead.
blocker="$work/non-una-cartella"
echo x > "$blocker"
XDG_CACHE_HOME="$blocker" run || fail "uscita $?"
fallback="$work/tmp/velicora-$uid/Velicora"
cmp -s "$fallback/Velicora.html" "$page" || fail "pagina non nella cartella temporanea"
[ "$(stat -c %a "$work/tmp/velicora-$uid")" = 700 ] || fail "cartella temporanea non privata"
diff <(browserArgs "$fallback" exe) "$work/chromium.log" >&2 || fail "argomenti del browser"
[ "$(cat "$blocker")" = x ] || fail "file altrui toccato"
ok

# 8. A temporary folder that someone else prepared is not trusted; with no
#    folder left the launcher says so and ends.
rm -rf "$work/tmp/velicora-$uid"
mkdir -m 777 "$work/tmp/velicora-$uid"
set +e
XDG_CACHE_HOME="$blocker" run
rc=$?
set -e
[ $rc -eq 1 ] || fail "uscita $rc invece di 1"
grep -qF "Velicora non riesce a preparare la propria pagina nella cartella dell'utente." "$work/err" ||
  fail "messaggio: $(cat "$work/err")"
[ ! -e "$work/chromium.log" ] || fail "browser avviato senza pagina"
[ -z "$(ls -A "$work/tmp/velicora-$uid")" ] || fail "scritto nella cartella altrui"
ok

# 9. The read-only deployment folder, as an ordinary user.
if [ "$uid" -ne 0 ]; then
  bash "$0" --readonly "$exe" "$page" "$work/sola-lettura" || fail "cartella in sola lettura"
  ok
elif command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$exe" -a -r "$page" -a -r "$0"; then
  mkdir -p "$work/sola-lettura"
  chown 65534:65534 "$work/sola-lettura"
  setpriv --reuid=65534 --regid=65534 --clear-groups env -u XDG_RUNTIME_DIR \
    bash "$0" --readonly "$exe" "$page" "$work/sola-lettura" || fail "cartella in sola lettura"
  ok
else
  echo "cartella in sola lettura: saltato, nessun utente ordinario può eseguire $exe"
fi

echo "posix: $passed passed, 0 failed"
