# Sourced by the scripts that work in a minimal Debian root
# (fresh-root-test.sh, release-root-test.sh), once `root` names its folder.
#
#   make_debian_root RELEASE FOLDER [SCRIPT]  debootstrap --variant=minbase
#       from the mirror (apt-mirror.sh), its log in FOLDER.debootstrap.log;
#       on failure says so with the log's end and ends the script
#   mount_system_folders  /proc, /sys, /dev, /dev/pts and /dev/shm into the
#       root; ends the script when one fails
#   unmount_root          every mount made here, the last first
#   root_env              the command that starts a program in the root with
#       a clean environment: chroot "$root" "${root_env[@]}" COMMAND...

source "$(dirname "${BASH_SOURCE[0]}")/apt-mirror.sh"

mounted=()
root_env=(/usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)

make_debian_root() {
  local release=$1 folder=$2
  shift 2
  if ! debootstrap --variant=minbase "$release" "$folder" "$(debian_mirror)" "$@" \
      >"$folder.debootstrap.log" 2>&1; then
    tail -20 "$folder.debootstrap.log" >&2
    echo "${0##*/}: debootstrap failed (the whole log: $folder.debootstrap.log)" >&2
    exit 1
  fi
}

# Mounts with no propagation, so nothing mounted below them reaches the host.
mount_in_root() {
  local target=$root/$1; shift
  mkdir -p "$target"
  mount "$@" "$target" || return 1
  mounted+=("$target")
  mount --make-private "$target"
}

mount_system_folders() {
  mount_in_root proc -t proc proc &&
    mount_in_root sys -t sysfs sysfs &&
    mount_in_root dev --bind /dev &&
    mount_in_root dev/pts --bind /dev/pts &&
    mount_in_root dev/shm -t tmpfs shm -o mode=1777 ||
    { echo "${0##*/}: mounting into the root failed" >&2; exit 1; }
}

unmount_root() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}" ||
      echo "${0##*/}: could not unmount ${mounted[i]}" >&2
  done
  mounted=()
}
