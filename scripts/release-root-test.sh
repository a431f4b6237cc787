#!/usr/bin/env bash
# Runs the headless Wayland desktops' tests (sway, weston, KWin, GNOME Shell)
# and the sound tests on a newer Debian release, in a minimal root of it:
#
#   scripts/release-root-test.sh trixie     # Debian 13
#   scripts/release-root-test.sh forky      # Debian testing
#
# The root is made once with debootstrap (--variant=minbase, from the mirror
# this machine's apt uses, or MIRROR) and kept under
# /var/tmp/quorvel-roots/RELEASE (ROOTS to change), with its build folder
# and compiler cache, so that a second run only updates it. Each run mounts
# /proc, /sys, /dev, /dev/pts and /dev/shm into it, copies the committed tree
# (git archive HEAD; the files as they are where there is no git history)
# to /srv/quorvel, installs the Wayland subset of the
# dependencies there (scripts/install-deps.sh wayland: no Wine, no MinGW),
# builds with -j2 and runs `ctest -L 'wayland|sound'` as the unprivileged
# users of the desktop harness, in a network namespace of its own (X's
# abstract sockets would meet the host's X servers otherwise). Ends with
# the counts in the form the test command reads ("N passed, M failed", each
# failure on a "FAILED: " line) and the same exit status. Unmounts whatever it mounted on exit.
#
# Environment:
#   MIRROR   the Debian mirror (default: the one this machine's apt uses)
#   ROOTS    where the roots are kept (default: /var/tmp/quorvel-roots)
#   JOBS     parallel build jobs in the root (default: 2)
set -uo pipefail
cd "$(dirname "$0")/.."

release=${1:-}
case "$release" in
  trixie|forky|sid) ;;
  *) echo "usage: $0 trixie|forky|sid" >&2; exit 2 ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "release-root-test.sh: run as root or install sudo" >&2; exit 1; }
  exec sudo --preserve-env=MIRROR,ROOTS,JOBS "$0" "$@"
fi

scripts/install-deps.sh fresh-root || exit 1

roots=${ROOTS:-/var/tmp/quorvel-roots}
root=$roots/$release
mkdir -p "$roots" || exit 1
source scripts/debian-root.sh

# One run per root at a time: a second waits for the first.
exec 9>"$root.lock"
flock 9

# A run killed before it could clean up leaves its mounts behind; with the
# lock held nothing uses them, so they go first, the deepest first.
while read -r stale; do
  umount "$stale" 2>/dev/null || umount --lazy "$stale" ||
    { echo "release-root-test.sh: could not unmount $stale, left by an earlier run" >&2; exit 1; }
done < <(awk -v root="$root/" 'index($5, root) == 1 { print $5 }' /proc/self/mountinfo | sort -r)

tree=$(mktemp "$roots/$release.XXXXXX.tar") || exit 1
# The committed tree; a copy with no git history (the tree the fresh-root
# test runs in) as it is, without what builds made.
if commit=$(git rev-parse --short HEAD 2>/dev/null); then
  git archive --output="$tree" HEAD || exit 1
else
  commit="no git history: the files as they are"
  tar -c -f "$tree" --exclude='./build*' --exclude=./dist --exclude=./.git . || exit 1
fi

cleanup() {
  unmount_root
  rm -f "$tree"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

started=$(date +%s)
if [ ! -e "$root/.quorvel-root-made" ]; then
  echo "== making a minimal $release root in $root from $(debian_mirror)"
  rm -rf --one-file-system "$root.new"
  # debootstrap knows testing's and unstable's names by unstable's script.
  make_debian_root "$release" "$root.new" /usr/share/debootstrap/scripts/sid
  # Testing's Release file on a mirror may be past its Valid-Until for a
  # while; the archive's signature still holds.
  echo 'Acquire::Check-Valid-Until "false";' >"$root.new/etc/apt/apt.conf.d/90quorvel-valid-until"
  chmod 0755 "$root.new"
  rm -rf --one-file-system "$root"
  mv "$root.new" "$root" && touch "$root/.quorvel-root-made" || exit 1
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount_system_folders

echo "== copying the committed tree (HEAD was $commit) to $root/srv/quorvel"
rm -rf --one-file-system "$root/srv/quorvel"
mkdir -p "$root/srv/quorvel"
tar -x -C "$root/srv/quorvel" -f "$tree" || exit 1

# The dependencies, from the mirror.
if ! chroot "$root" "${root_env[@]}" \
    /bin/bash -c 'cd /srv/quorvel && echo "== dependencies: $(. /etc/os-release; echo "$PRETTY_NAME")" &&
                  scripts/install-deps.sh wayland'; then
  echo "FAILED: $release: installing the dependencies"
  echo "0 passed, 1 failed"
  exit 1
fi

# The desktop tests make users of their own (useradd) and end their
# processes by user id (pkill -u): the root's users get ids of a range of
# their own, one per release, which neither this machine's users nor
# another root's take, so that no test here ends a process outside.
case "$release" in
  trixie) first_id=42000 ;;
  forky) first_id=43000 ;;
  sid) first_id=44000 ;;
esac
defs=$root/etc/login.defs
sed -i -E '/^[[:space:]]*(SYS_)?[UG]ID_(MIN|MAX)[[:space:]]/d' "$defs"
printf '%s %d\n' SYS_UID_MIN "$first_id" SYS_UID_MAX $((first_id + 499)) SYS_GID_MIN "$first_id" \
  SYS_GID_MAX $((first_id + 499)) UID_MIN $((first_id + 500)) UID_MAX $((first_id + 999)) \
  GID_MIN $((first_id + 500)) GID_MAX $((first_id + 999)) >>"$defs"

# The build (kept in /srv/build, with a compiler cache, since every copy of
# the tree is new to make) and the tests, as the test command runs them, in
# a network namespace of their own: X servers and clients also meet on
# abstract sockets (@/tmp/.X11-unix/X0, ...), which belong to the network
# namespace, not to the file system, and a client in the root would reach
# a server of the same number outside it, or the other way round.
unshare --net -- chroot "$root" "${root_env[@]}" JOBS="${JOBS:-2}" /bin/bash -c '
    set -uo pipefail
    cd /srv/quorvel
    umask 022
    passed=0 failed=0 failures=()
    source scripts/ctest-count.sh
    echo "== build ($(g++ --version | head -1))"
    export CCACHE_DIR=/var/cache/quorvel-ccache CCACHE_BASEDIR=/srv
    if cmake -S . -B /srv/build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=OFF \
         -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null &&
       cmake --build /srv/build -j"$JOBS"; then
      chmod -R o+rX /srv
      echo "== desktop and sound tests"
      count_ctest '"$release"' ctest --test-dir /srv/build --output-on-failure --timeout 900 -L "wayland|sound"
    else
      failed=$((failed + 1)); failures+=("'"$release"': build failed")
    fi
    echo
    [ ${#failures[@]} -eq 0 ] || printf "FAILED: %s\n" "${failures[@]}"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
  '
status=$?
took=$(($(date +%s) - started))
printf '%s: %d min %02d s (exit status %d)\n' "$release" $((took / 60)) $((took % 60)) "$status"
exit "$status"
