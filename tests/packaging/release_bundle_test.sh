#!/usr/bin/env bash
# A release takes the real core, wintun.dll and geodata in place of the build tree's stand-ins,
# and is refused, naming each file, while one of them would ship.
#
#   release_bundle_test.sh <source root> <build tree's assets dir> <a Windows exe> <a Windows DLL>
set -uo pipefail
root=$1 standin_assets=$2 windows_exe=$3 windows_dll=$4
. "$root/scripts/lib/release-bundle.sh"
failures=0
check() { # <what> <expected> <actual>
  if [ "$2" != "$3" ]; then
    printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The build tree's bundle: every file is a stand-in.
check "the build tree's bundle" \
  "$standin_assets/help/libclash-helper.exe: the development core
$standin_assets/dep/wintun.dll: a development stand-in
$standin_assets/dep/geoip.dat: a development stand-in
$standin_assets/dep/geosite.dat: a development stand-in
$standin_assets/dep/GeoLite2-ASN.mmdb: a development stand-in
$standin_assets/dep/geoip.metadb: a development stand-in" \
  "$(bundle_standins "$standin_assets" windows)"

# Release inputs: a Windows program as the core, a DLL as wintun.dll, geodata that is data.
mkdir -p "$work/geodata" "$work/assets"
cp -r "$standin_assets/help" "$standin_assets/dep" "$work/assets/"
for name in "${release_geodata[@]}"; do
  head -c 4096 /dev/urandom >"$work/geodata/$name"
done
place_release_inputs "$work/assets" "$windows_exe" "$windows_dll" "$work/geodata"
check "a bundle of release inputs" "" "$(bundle_standins "$work/assets" windows)"
check "the core's folder holds the core alone" "libclash-helper.exe" "$(ls "$work/assets/help")"

# What is wrong with each kind of input, by kind.
printf 'MZ but nothing more' >"$work/fake.dll"
: >"$work/empty"
check "a DLL as the core" "not a Windows x64 program" "$(release_file_fault "$windows_dll" core windows)"
check "a program as wintun.dll" "not a Windows x64 DLL" "$(release_file_fault "$windows_exe" wintun windows)"
check "a text as wintun.dll" "not a Windows x64 DLL" "$(release_file_fault "$work/fake.dll" wintun windows)"
check "an empty geodata file" "empty" "$(release_file_fault "$work/empty" geodata windows)"
check "a missing geodata file" "missing" "$(release_file_fault "$work/none" geodata windows)"
check "a Windows program as a Linux core" "not an executable ELF program" \
  "$(release_file_fault "$windows_exe" core linux)"

# The build script refuses such a release before it builds anything, naming every file.
rm "$work/geodata/geoip.metadb"
output=$("$root/scripts/build-windows" --release --core "$standin_assets/help/libclash-helper.exe" \
  --wintun "$standin_assets/dep/wintun.dll" --geodata "$work/geodata" 2>&1)
check "build-windows' exit code for stand-ins" 1 "$?"
check "build-windows names every file it refuses" \
  "build-windows: refusing to make a release with these:
  $standin_assets/help/libclash-helper.exe: the development core
  $standin_assets/dep/wintun.dll: a development stand-in
  $work/geodata/geoip.metadb: missing" "$output"
"$root/scripts/build-windows" --core "$windows_exe" >/dev/null 2>&1
check "release inputs without --release" 2 "$?"

[ $failures -eq 0 ] && echo "all checks passed"
exit $((failures > 0))
