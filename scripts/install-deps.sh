#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the examples need, with
# apt-get (as root, or through sudo). Does nothing when all are present.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  libopenscenegraph-dev openscenegraph
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libegl-dev libegl-mesa0 libgl1-mesa-dri libgl-dev fonts-dejavu-core
  python3 python3-ezdxf
  clang libclang-rt-14-dev valgrind
  libtinygltf-dev ca-certificates
  libjs-three chromium poppler-utils
)

# Programs that another source may have installed under another package name
# (a newer Node.js ships npm inside its nodejs package): the package is
# installed only when the program is missing.
programs=(
  npm:npm
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
for entry in "${programs[@]}"; do
  command -v "${entry%%:*}" >/dev/null || missing+=("${entry#*:}")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  run_as_root=()
elif command -v sudo >/dev/null; then
  run_as_root=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -qq
"${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
