#!/usr/bin/env bash
# Tries the README's two set-up commands, exactly as written, on a fresh
# Debian 12: builds a minimal root filesystem with debootstrap (variant
# minbase: no make, no compiler, nothing beyond apt), puts a clean clone of
# this repository's HEAD into it and runs, as root in a chroot,
#     ./gorix run
#     ./gorix test
# one after the other, each timed, each with its full output in WORKDIR.
# Needs root, debootstrap (installed with apt-get when missing) and the
# network access to a Debian mirror that apt-get has.
#
# usage: scripts/fresh-debian.sh [WORKDIR]   (default: a new folder in /tmp)
# Environment:
#   MIRROR   the Debian mirror for debootstrap; default: the first Debian
#            mirror named in this machine's apt sources
#   JOBS     handed to make (default: make's own, the number of processors)
#   KEEP=1   keep the root filesystem afterwards (it is removed otherwise)
#   EXTRA_CA_CERTIFICATES="FILE..."  CA certificates (PEM) the root trusts
#            besides Debian's, for a network whose TLS passes a proxy with
#            its own CA: installed with the root's ca-certificates and handed
#            to Node.js (npm fetches the glTF validator over TLS)
# Exit status: 0 when both commands passed; 1 when one failed or the root
# could not be made; 2 for a usage error.
# Not part of `make test`: building the root and installing the packages
# takes a while (see README, "Trying a fresh machine").
set -euo pipefail

root_dir=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -gt 1 ]]; then
  echo "usage: scripts/fresh-debian.sh [WORKDIR]" >&2
  exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "fresh-debian: needs root (debootstrap and chroot)" >&2
  exit 1
fi
work=${1:-$(mktemp -d /tmp/gorix-fresh-debian.XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
target="$work/root"

# The first Debian archive URI of apt's sources: deb822 "URIs:" lines or
# one-line "deb URI suite" entries.
apt_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -r "$file" ]] || continue
    awk '
      /^URIs:/ { for (i = 2; i <= NF; ++i) if ($i ~ /\/debian\/?$/) { print $i; exit } }
      /^deb / { for (i = 2; i <= NF; ++i) if ($i ~ /\/debian\/?$/) { print $i; exit } }
    ' "$file"
  done | head -n 1
}

mirror=${MIRROR:-$(apt_mirror)}
if [[ -z "$mirror" ]]; then
  echo "fresh-debian: no Debian mirror in the apt sources; set MIRROR" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

mounted=()
cleanup() {
  local k
  for ((k = ${#mounted[@]} - 1; k >= 0; --k)); do umount -l "${mounted[k]}" 2>/dev/null || true; done
  if [[ "${KEEP:-0}" != 1 && -d "$target" ]]; then rm -rf --one-file-system "$target"; fi
}
trap cleanup EXIT

seconds() { date +%s; }
started=$(seconds)
echo "fresh-debian: building a minbase Debian 12 root in $target (log: $work/debootstrap.log)"
if ! debootstrap --variant=minbase bookworm "$target" "$mirror" > "$work/debootstrap.log" 2>&1; then
  echo "fresh-debian: debootstrap failed; the end of $work/debootstrap.log:" >&2
  tail -n 20 "$work/debootstrap.log" >&2
  exit 1
fi
echo "fresh-debian: root ready after $(( $(seconds) - started )) s"

# A clean clone, as CI sees the repository: committed files only.
git clone --quiet --no-hardlinks "$root_dir" "$target/root/gorix"
cp /etc/resolv.conf "$target/etc/resolv.conf" 2>/dev/null || true
extra_ca=()
if [[ -n "${EXTRA_CA_CERTIFICATES:-}" ]]; then
  mkdir -p "$target/usr/local/share/ca-certificates"
  : > "$target/etc/fresh-debian-extra-ca.pem"
  for certificate in $EXTRA_CA_CERTIFICATES; do
    cp "$certificate" "$target/usr/local/share/ca-certificates/$(basename "${certificate%.*}").crt"
    cat "$certificate" >> "$target/etc/fresh-debian-extra-ca.pem"
  done
  extra_ca=(NODE_EXTRA_CA_CERTS=/etc/fresh-debian-extra-ca.pem)
fi
for point in proc sys dev dev/pts; do
  mkdir -p "$target/$point"
  case $point in
    proc) mount -t proc proc "$target/proc" ;;
    sys) mount -t sysfs sysfs "$target/sys" ;;
    *) mount --bind "/$point" "$target/$point" ;;
  esac
  mounted+=("$target/$point")
done

status=0
for command in "./gorix run" "./gorix test"; do
  name=${command#./gorix }
  log="$work/$name.log"
  echo "fresh-debian: running '$command' (log: $log)"
  begun=$(seconds)
  if chroot "$target" /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin \
       ${JOBS:+JOBS=$JOBS} "${extra_ca[@]}" /bin/bash -c "cd /root/gorix && $command" > "$log" 2>&1; then
    echo "fresh-debian: '$command' passed in $(( $(seconds) - begun )) s"
  else
    echo "fresh-debian: '$command' FAILED after $(( $(seconds) - begun )) s; the end of $log:" >&2
    tail -n 30 "$log" >&2
    status=1
    break
  fi
done
echo "fresh-debian: $(( $(seconds) - started )) s in all"
exit $status
