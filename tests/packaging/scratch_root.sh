#!/bin/sh
# scratch_root.sh FOLDER COMMAND [ARG...]
#
# Runs COMMAND as root inside a throwaway copy of this computer's root: an overlay whose changes go
# to FOLDER/upper, so that installing a package there (dpkg, adduser, deb-systemd-helper: the real
# ones) changes nothing of the computer itself, and a later call sees what an earlier one left.
# FOLDER/share appears as /mnt. Each call has its own network with only loopback, so the ports it
# listens on are its own, and no systemd (an empty /run).
#
# Exit status: COMMAND's; 125 when the scratch root cannot be made here (no mount or network
# namespaces, no overlay file system).
set -eu
folder=$1
shift
mkdir -p "$folder/upper" "$folder/work" "$folder/merged" "$folder/share"

if [ "${SCRATCH_ROOT_INSIDE:-}" != 1 ]; then
  unshare --mount --net true 2>/dev/null || exit 125
  SCRATCH_ROOT_INSIDE=1 exec unshare --mount --net --propagation private -- "$0" "$folder" "$@"
fi

root=$folder/merged
{
  mount -t overlay overlay -o "lowerdir=/,upperdir=$folder/upper,workdir=$folder/work" "$root" &&
    mount -t proc proc "$root/proc" &&
    mount --rbind /dev "$root/dev" &&
    mount -t tmpfs tmpfs "$root/run" &&
    mount -t tmpfs tmpfs "$root/tmp" &&
    mount --bind "$folder/share" "$root/mnt" &&
    ip link set lo up
} || exit 125
exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  chroot "$root" "$@"
