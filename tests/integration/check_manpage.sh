#!/bin/sh
# The manual page renders with man -l without a warning, has the sections a
# user looks for, and describes every option of the program's --help.
#
# The page, the program's --help and the README name the same frame and
# sound files.
#
# Usage: check_manpage.sh quorvel.1 PROGRAM README.md
set -eu
# The page and the program's texts hold accented letters: every tool here
# (man, col, grep) reads them as UTF-8, whatever the caller's locale. In the
# POSIX locale col -b mangles them.
LC_ALL=C.UTF-8
export LC_ALL
page=$1
program=$2
readme=$3
fail() { echo "check_manpage: $*" >&2; exit 1; }

warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns: $warnings"

text=$(MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS MENU "TRACE LINES" "MESSAGES FROM OTHER PROGRAMS" FILES "EXIT STATUS"; do
  echo "$text" | grep -q "^$section\$" || fail "no section $section"
done

options=$("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "$program --help lists no options"
for option in $options; do
  echo "$text" | grep -q -- "$option" || fail "the manual page does not describe $option"
done
for text_of_the_program in "_QUORVEL_MESSAGE" "1424" "1425" "Img1.BMP" "SOUND1.WAV" "Aumenta velocità" "Chiudi"; do
  echo "$text" | grep -q -- "$text_of_the_program" || fail "the manual page does not mention $text_of_the_program"
done
# The files read with --external-res, as each text names them.
file_names() { grep -o -E '(Img|SOUND)[0-9A-Za-z]*[.](BMP|WAV)' | sort -u | tr '\n' ' '; }
in_page=$(echo "$text" | file_names)
in_help=$("$program" --help | file_names)
in_readme=$(file_names < "$readme")
[ "$in_page" = "Img1.BMP Img100.BMP Img104.BMP Img4.BMP SOUND1.WAV " ] ||
  fail "the manual page names the files $in_page"
[ "$in_help" = "$in_page" ] || fail "--help names the files $in_help, the manual page $in_page"
[ "$in_readme" = "$in_page" ] || fail "the README names the files $in_readme, the manual page $in_page"
echo "manual page checked: $(echo "$options" | wc -l) options"
