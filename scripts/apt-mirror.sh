# Sourced by debian-root.sh (for fresh-root-test.sh and
# release-root-test.sh): `debian_mirror` prints the mirror to make Debian
# roots from: MIRROR when set, else the first Debian mirror named in this
# machine's apt sources (one-line or deb822 form), else Debian's own.

debian_mirror() {
  local file mirror
  mirror=${MIRROR:-}
  if [ -z "$mirror" ]; then
    mirror=$(for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
      [ -r "$file" ] || continue
      awk '
        /^[[:space:]]*deb[[:space:]]/ {
          for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; exit }
        }
        /^URIs:/ { print $2; exit }
      ' "$file"
    done | grep -E '/debian/?$' | head -1)
  fi
  echo "${mirror:-http://deb.debian.org/debian}"
}
