#!/bin/sh
# The manual page renders with man -l without a warning, has the sections a
# user looks for, and describes every option of the program's --help.
#
# Usage: check_manpage.sh quorvel.1 PROGRAM
set -eu
# The page and the program's texts hold accented letters: every tool here
# (man, col, grep) reads them as UTF-8, whatever the caller's locale. In the
# POSIX locale col -b mangles them.
LC_ALL=C.UTF-8
export LC_ALL
page=$1
program=$2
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
echo "manual page checked: $(echo "$options" | wc -l) options"
