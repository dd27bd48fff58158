#!/usr/bin/env bash
# Runs the README's two commands on a fresh Debian root, to show that they work
# on a new machine of that release: debootstrap makes the root from the
# machine's own apt mirror (minbase, plus git and sudo), the committed tree is
# cloned into it, and inside it, as root in a mount namespace of its own,
#   bash scripts/run.sh --version    (installs, builds, starts the player: it prints its version)
#   bash scripts/test.sh             (installs, builds, runs every test)
# Each command's time and status are printed; the log is ROOT.log.
#
#   scripts/fresh_root.sh RELEASE [ROOT]     (RELEASE: bookworm, trixie, ...; as root)
#
# ROOT (default /var/tmp/telvoro-RELEASE) is made when it does not exist and
# kept afterwards; remove it for a fresh run. Not part of the test command.
set -euo pipefail
(($# >= 1)) || { echo "usage: $0 RELEASE [ROOT]" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "fresh_root.sh: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
release=$1
root=${2:-/var/tmp/telvoro-$release}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
log=$root.log

# The mirror this machine's apt uses, so nothing else is asked.
mirror=$( (cat /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null || true) |
         grep -oE 'https?://[^ ]+/debian/?( |$)' | head -1 | tr -d ' ' || true)
security=$( (cat /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null || true) |
           grep -oE 'https?://[^ ]+/debian-security/?( |$)' | head -1 | tr -d ' ' || true)
mirror=${mirror:-http://deb.debian.org/debian}
security=${security:-${mirror%/debian*}/debian-security}

if [[ ! -d $root/usr ]]; then
  command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap
  debootstrap --variant=minbase --include=ca-certificates,git,sudo "$release" "$root" "$mirror" >"$log" 2>&1
fi
# As a new machine of the release has it: the release, its updates and its security fixes.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# The certificate authorities this machine adds for its own network (a proxy's),
# which a new machine on the same network would be given too.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates >/dev/null 2>&1 || true
fi
[[ -s $root/etc/machine-id ]] || (cat /proc/sys/kernel/random/uuid | tr -d - >"$root/etc/machine-id")
rm -rf "$root/src/telvoro"
mkdir -p "$root/src"
git clone -q "$source_dir" "$root/src/telvoro"

run_in_root() {
  unshare -m --propagation private -- bash -c '
    set -e
    root=$1; shift
    # A mount point of its own, as a machine'"'"'s root is: the tests make mount
    # namespaces of their own, which needs one.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mkdir -p "$root/run"
    mount -t tmpfs tmpfs "$root/run"
    exec chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      LANG=C.UTF-8 CI=true NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt bash -c "cd /src/telvoro && $*"' run "$root" "$@"
}

status=0
for command in "bash scripts/run.sh --version" "bash scripts/test.sh"; do
  start=$(date +%s)
  if run_in_root "$command" </dev/null >>"$log" 2>&1; then result=passed; else result="failed ($?)"; status=1; fi
  echo "$release: $command: $result in $(($(date +%s) - start)) s (log $log)"
done
exit "$status"
