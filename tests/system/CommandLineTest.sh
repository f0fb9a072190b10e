#!/usr/bin/env bash
# The program's command line on a terminal without a desktop: --help and --version answer in
# French and end with 0; a mistake is explained and ends with 2, without trying to open a window.
#   CommandLineTest.sh PROGRAM
set -uo pipefail
PROGRAM="$1"
failures=0
# A runtime folder of its own: no recorder of the machine's session answers here.
XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
# expect EXIT_CODE PATTERN ARGUMENTS...: the output (both streams) must match PATTERN.
expect() {
    local want="$1" pattern="$2" out rc
    shift 2
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$PROGRAM" "$@" 2>&1)"
    rc=$?
    # A sanitizer's report (asan tree) is a failure whatever the exit code.
    if [ "$rc" -eq "$want" ] && grep -q -- "$pattern" <<<"$out" &&
        ! grep -q -E '(ERROR|WARNING): [A-Za-z]+Sanitizer|runtime error: ' <<<"$out"; then
        echo "ok: $* -> $rc"
    else
        echo "FAIL: $* -> $rc (wanted $want and \"$pattern\"):"
        printf '%s\n' "$out" | sed 's/^/  /'
        failures=$((failures + 1))
    fi
}
expect 0 "^Utilisation : lutem-mp3-recorder \[options\]" --help
expect 0 "Affiche la version et quitte" -h
expect 0 "^Lutem MP3 Recorder [0-9]" --version
expect 2 "option inconnue « --enregistrer »" --enregistrer
expect 2 "Essayez « lutem-mp3-recorder --help »" -q
expect 2 "argument inattendu « fichier.mp3 »" fichier.mp3
expect 0 "--toggle .*Enregistre s'il n'enregistre pas" --help
expect 2 "une seule commande à la fois (--record et --stop)" --stop --record
expect 0 "--for DURÉE .*s'arrête seul" --help
expect 2 "--for va avec --record ou --toggle" --for 5s
expect 2 "--for va avec --record ou --toggle" --stop --for 5s
expect 2 "valeur manquante après « --for »" --record --for
expect 2 "valeur manquante après « --at »" --record --at
expect 2 "--at va avec --record" --at 21:30
expect 2 "--at va avec --record" --toggle --at 21:30
for wrong in 25:00 21h30 7 21:60 "" 21:30:61; do
    expect 2 "heure invalide « $wrong »" --record --at "$wrong"
done
for wrong in 5 0s 1h90x -3m 200h "1m 30s" 30s1m; do
    expect 2 "durée invalide « $wrong »" --record --for "$wrong"
done
# Commands for a running recorder: with none, nothing ran, and the exit code says so.
expect 1 "aucun enregistreur n'est lancé ; rien à arrêter." --stop
expect 1 "aucun enregistreur n'est lancé ; rien à mettre en pause." --pause
[ "$failures" -eq 0 ] || exit 1
echo "all command-line checks passed"
