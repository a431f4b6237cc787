#!/usr/bin/env bash
# Runs the README's test command (scripts/test.sh) the way a new user's
# machine would: in a freshly made minimal Debian 12 root with nothing in it
# but what the project's own scripts install, cold caches and all.
#
#   scripts/fresh-root-test.sh
#
# Makes the root with debootstrap (--variant=minbase bookworm) in a new
# folder under /var/tmp, mounts /proc, /sys, /dev, /dev/pts and /dev/shm
# into it, copies the committed tree (git archive HEAD) to /root/quorvel in
# it, runs the test command there with chroot as CI does (.ci/run, which
# lets the Wayland tests' unprivileged user read the checkout and then runs
# scripts/test.sh), and prints the test command's closing line and how
# long it took. Whatever happens, everything mounted is unmounted on exit
# and the folder removed. Needs root (uses sudo otherwise) and the network
# to reach the Debian mirror.
#
# Environment:
#   MIRROR        the Debian mirror (default: the one this machine's apt uses)
#   FUZZ_SECONDS  passed on to the test command
#   KEEP_ROOT=1   keep the folder (printed at the end) instead of removing it
#   LOG           where the test command's output goes as well
#                 (default: /var/tmp/quorvel-fresh-root-test.log)
set -uo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "fresh-root-test.sh: run as root or install sudo" >&2; exit 1; }
  exec sudo --preserve-env=MIRROR,FUZZ_SECONDS,KEEP_ROOT,LOG "$0" "$@"
fi

scripts/install-deps.sh fresh-root || exit 1

log=${LOG:-/var/tmp/quorvel-fresh-root-test.log}
root=$(mktemp -d /var/tmp/quorvel-fresh-root.XXXXXX) || exit 1
# The folder becomes the root's "/", which every user passes through, as on
# a real machine (mktemp makes it 0700).
chmod 0755 "$root"
source scripts/debian-root.sh
# The tree as committed now, however long debootstrap takes.
commit=$(git rev-parse --short HEAD)
tree=$root.tar
git archive --output="$tree" HEAD || exit 1

# Unmounts in reverse order; removes the folder only when nothing is
# mounted in it any more, so that no rm ever reaches the host's /dev or /sys.
cleanup() {
  unmount_root
  if grep -q " $root/" /proc/self/mountinfo; then
    echo "fresh-root-test.sh: something is still mounted under $root; left it in place" >&2
  elif [ "${KEEP_ROOT:-0}" = 1 ]; then
    echo "fresh-root-test.sh: the root is kept in $root"
  else
    rm -rf --one-file-system "$root"
  fi
  rm -f "$tree"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

echo "== making a minimal Debian 12 root in $root from $(debian_mirror)"
make_debian_root bookworm "$root"
rm -f "$root.debootstrap.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_system_folders

echo "== copying the committed tree (HEAD was $commit)"
mkdir -p "$root/root/quorvel"
tar -x -C "$root/root/quorvel" -f "$tree" || exit 1

echo "== running .ci/run (scripts/test.sh) in the root (output also in $log)"
started=$(date +%s)
chroot "$root" "${root_env[@]}" ${FUZZ_SECONDS:+FUZZ_SECONDS=$FUZZ_SECONDS} /bin/bash -c 'cd /root/quorvel && .ci/run' 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
took=$(($(date +%s) - started))

echo
echo "closing line: $(grep -v '^[[:space:]]*$' "$log" | tail -1)"
printf 'the test command took %d min %02d s in the fresh root (exit status %d)\n' $((took / 60)) $((took % 60)) "$status"
exit "$status"
