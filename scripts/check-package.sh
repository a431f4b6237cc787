#!/bin/sh
# Checks a Debian package of the program: lintian finds no error, and the
# package's content, extracted into a temporary root, holds the program, its
# menu entry, icon, manual page and copyright, and the program runs there.
#
# Usage: scripts/check-package.sh dist/quorvel_VERSION_ARCH.deb
set -eu
deb=$1
fail() { echo "check-package: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no package $deb"

echo "== lintian $(basename "$deb")"
# lintian reads the package's whole content; it reports errors as "E:".
report=$(lintian --info --display-info "$deb" 2>&1) || true
[ -z "$report" ] || echo "$report"
if echo "$report" | grep -q '^E:'; then fail "lintian reports errors"; fi
echo "lintian: no errors"

root=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-deb.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for path in usr/bin/quorvel usr/share/applications/quorvel.desktop \
            usr/share/icons/hicolor/48x48/apps/quorvel.png usr/share/man/man1/quorvel.1.gz \
            usr/share/doc/quorvel/copyright usr/share/doc/quorvel/changelog.gz \
            usr/share/quorvel/kwin/quorvel-windows.js usr/share/quorvel/gnome/windows.js \
            usr/share/gnome-shell/extensions/quorvel@quorvel.test/extension.js; do
  [ -f "$root/$path" ] || fail "not in the package: /$path"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# dpkg-shlibdeps fills in the libraries the program links with.
for library in libc6 libx11-6 libfltk1.3 libxcb-shape0; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library"
done
dpkg-deb -f "$deb" Recommends | grep -q libsdl2 || fail "Recommends lacks libsdl2, which plays the moo"

version=$("$root/usr/bin/quorvel" --version) || fail "the packaged program does not run"
echo "$version" | head -1
echo "$version" | head -1 | grep -q '^quorvel [0-9]' || fail "unexpected --version output: $version"

warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
           "$root/usr/share/man/man1/quorvel.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the packaged manual page has warnings: $warnings"
echo "package checked: $(basename "$deb")"
