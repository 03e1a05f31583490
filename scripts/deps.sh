#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when missing.
# adwaita-icon-theme: the tool buttons' pictures of common commands;
# libqt6svg6: Qt's SVG reader for the program's own tool pictures;
# qt6-translations-l10n: Qt's own dialogs in the program's language;
# e2fsprogs, btrfs-progs: the ext3 and btrfs file systems on which the save
# tests fill a disk.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev zlib1g-dev
      libfreetype-dev libfontconfig-dev libzip-dev fonts-dejavu-core unzip python3-ezdxf
      qt6-base-dev poppler-utils emf2svg
      adwaita-icon-theme libqt6svg6 qt6-translations-l10n e2fsprogs btrfs-progs)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
