#!/bin/sh
# Pictures of the settings dialog in English and German: the host_config_test program draws
# the dialog over the test plug-ins under Xvfb and saves BMPs beside itself; they become the
# PNGs here. One architecture is run, the shipped i686 where this machine runs it, else
# x86_64 (ORVIX_ARCHS names another), and the pictures are taken from its build.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
arch=
for a in ${ORVIX_ARCHS:-i686 x86_64}; do
  if scripts/wine-arch "$a"; then arch=$a; break; fi
done
case "$arch" in
  i686) tests=build/tests ;;
  x86_64) tests=build-x64/tests ;;
  *) echo "make_config_screenshots: no architecture of '${ORVIX_ARCHS:-i686 x86_64}' runs here" >&2; exit 1 ;;
esac
# Pictures of an earlier run must not pass for this one's.
rm -f "$tests/SettingsDialog_En.bmp" "$tests/SettingsDialog_De.bmp"
ORVIX_ARCHS=$arch scripts/test -R host_config_test
for code in En De; do
  convert "$tests/SettingsDialog_$code.bmp" "docs/SettingsDialog_$code.png"
done
