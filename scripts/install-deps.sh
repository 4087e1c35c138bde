#!/bin/sh
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/install-deps.sh [extra-package ...]
set -eu

packages="cmake g++ make pybind11-dev python3-dev python3-numpy python3-pytest libgtest-dev libimath-dev $*"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
