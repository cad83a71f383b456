#!/usr/bin/env bash
# Builds the install helper (regsetup/) for Windows with the MinGW-w64 cross compilers and tests
# the program under Wine in a throwaway prefix, headless. Installs the Debian packages it needs
# when missing. The helper's decisions also have native unit tests in the main build.
#
# The shipped program is 32-bit (build/regsetup-i686). Debian 12's 64-bit Wine cannot run
# 32-bit Windows code by itself: that takes the 32-bit Wine loader, a Linux i386 program, which
# kernels without 32-bit support refuse. So the same sources are also built for x86_64 and
# that program runs the tests everywhere; the 32-bit one runs them too where wine32 runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Debian packages: the compilers of both targets and the 64-bit Wine, each only when missing.
packages=(cmake ninja-build g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine64)
mapfile -t missing < <(for package in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] || echo "$package"
done)
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== regsetup: cross builds =="
for arch in i686 x86_64; do
  cmake -S regsetup -B "build/regsetup-$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/regsetup/cmake/mingw-w64.cmake" \
    -DREGSETUP_MINGW_TRIPLE="$arch-w64-mingw32" >/dev/null
  cmake --build "build/regsetup-$arch" -j2
done

failures=0
check() {  # check DESCRIPTION COMMAND...: runs the command, reports a failure
  if "${@:2}"; then
    echo "  ok    $1"
  else
    echo "  FAIL  $1"
    failures=$((failures + 1))
  fi
}
contains() { grep -qF -- "$2" <<<"$1"; }

echo "== regsetup: the shipped program =="
shipped=build/regsetup-i686/regsetup.exe
headers=$(i686-w64-mingw32-objdump -p "$shipped" | tr -d '\r')
check "32-bit program (PE32, i386)" contains "$headers" "file format pei-i386"
check "graphical subsystem" contains "$headers" "(Windows GUI)"
dlls=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort | tr '\n' ' ')
check "imports only system DLLs ($dlls)" test "$dlls" = "ADVAPI32.dll KERNEL32.dll SHELL32.dll msvcrt.dll "
# The manifest is resource type 24 (RT_MANIFEST), id 1: the only type and the only name (then
# comes its language).
resources=$(tr -d ' ' <<<"$headers" | grep -o 'Entry:ID:0x[0-9a-f]*' | head -2 | tr '\n' ' ')
check "manifest resource 24/1 ($resources)" test "$resources" = "Entry:ID:0x000018 Entry:ID:0x000001 "
check "manifest requests administrator rights" \
  grep -qF 'level="requireAdministrator"' <(strings "$shipped")

# The Wine loaders: wine64 always; the 32-bit one when this machine runs it.
builds=(x86_64)
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  builds+=(i686)
else
  echo "note: no 32-bit Wine here (wine32:i386 missing or 32-bit code refused by the kernel);" \
    "the x86_64 build of the same sources runs the Wine tests"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/regsetup-wine.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all DISPLAY=
# No Mono or Gecko install prompts, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== regsetup: under Wine (prefix $WINEPREFIX) =="
timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || { echo "regsetup: wineboot failed"; exit 1; }

settings=build/regsetup-i686/core/generated/regsetup/core/shipped_build_settings.h
setting() { sed -n "s/^ *\.$1 = \"\(.*\)\",$/\1/p" "$settings"; }
uninstall_key="SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$(setting x64_package_key)"
override_key="SYSTEM\\CurrentControlSet\\Control\\DeviceOverrides\\USB#$(setting usb_hardware_id)\\LocationPaths\\*"
export REGSETUP_TEST_UNINSTALL_KEY=$uninstall_key

wine_run() { timeout 120 "$wine" "$@" 2>/dev/null | tr -d '\r'; }
# reg_value VIEW KEY NAME: "<type> <data>" of a value as reg.exe shows it in that view (32 or 64).
reg_value() {
  wine_run reg query "HKLM\\$2" /v "$3" /reg:"$1" | awk -v name="$3" '$1 == name {print $2, $3}'
}
# value_size KEY NAME: "type=<n> size=<bytes>" as the ANSI registry call reports, 64-bit view.
value_size() { wine_run "$probe" "$1" "$2"; }

# run_case BUILD NAME WINDOWS_VERSION INSTALLER(yes|no) ARGUMENTS...: a fresh registry, the
# Windows version set, then the helper run in a driver package of its own. Sets $package_path
# (the package as Windows names it) and $log (the installer's log lines).
run_case() {
  local build=$1 name=$2 version=$3 installer=$4
  shift 4
  echo "-- $build: $name ($version, installer: $installer, arguments: $*)"
  wine_run reg delete "HKLM\\$uninstall_key" /f /reg:64 >/dev/null || true
  wine_run reg delete 'HKLM\SYSTEM\CurrentControlSet\Control\DeviceOverrides' /f /reg:64 >/dev/null || true
  wine_run reg add 'HKCU\Software\Wine' /v Version /d "$version" /f >/dev/null
  # The package is the helper's current directory (the helper lives elsewhere) and has a space
  # in its path: an unquoted command line would start the program at the path's first word.
  local package="$work/$build-$name/driver package"
  mkdir -p "$package"
  cp "build/regsetup-$build/tests/fake_installer.exe" "$work/$build-$name/driver.exe"
  if [ "$installer" = yes ]; then
    for bits in 32 64; do
      mkdir -p "$package/$bits"
      cp "build/regsetup-$build/tests/fake_installer.exe" "$package/$bits/DPInst.Exe"
    done
  fi
  package_path="Z:${package//\//\\}"
  local status=0
  (cd "$package" && timeout 120 "$wine" "$root/build/regsetup-$build/regsetup.exe" "$@" \
    >/dev/null 2>&1) || status=$?
  check "exit code 0 (was $status)" test "$status" -eq 0
  log=
  if [ -f "$package/installer.log" ]; then log=$(tr -d '\r' <"$package/installer.log"); fi
}

# expect_installer SWITCH VERSION: 64\DPInst.Exe ran once, with the command line that names it
# by its quoted full path and then SWITCH, before the registry was written, and the helper
# waited for it; Wine reported VERSION.
expect_installer() {
  local program="$package_path\\64\\DPInst.Exe"
  check "the installer ran once, and the helper waited for it" test "$(grep -c . <<<"$log")" -eq 1
  check "it was $program" test "$(cut -d'|' -f1 <<<"$log")" = "$program"
  check "command line: \"$program\"$1" test "$(cut -d'|' -f2 <<<"$log")" = "\"$program\"$1"
  check "the registry was written after it ended" test "$(cut -d'|' -f3 <<<"$log")" = 0
  check "Wine reported version $2" test "$(cut -d'|' -f4 <<<"$log")" = "$2"
}
expect_uninstall_values() {
  check "DisplayName in the 64-bit view" test "$(reg_value 64 "$uninstall_key" DisplayName)" = "REG_SZ QX310_QX320"
  check "DisplayVersion in the 64-bit view" test "$(reg_value 64 "$uninstall_key" DisplayVersion)" = "REG_SZ 6.0.111.16"
  check "Publisher in the 64-bit view" test "$(reg_value 64 "$uninstall_key" Publisher)" = "REG_SZ Vantrel"
  check "DisplayName is 12 bytes" test "$(value_size "$uninstall_key" DisplayName)" = "type=1 size=12"
  check "DisplayVersion is 11 bytes" test "$(value_size "$uninstall_key" DisplayVersion)" = "type=1 size=11"
  check "Publisher is 8 bytes" test "$(value_size "$uninstall_key" Publisher)" = "type=1 size=8"
  check "nothing in the 32-bit view" test -z "$(reg_value 32 "$uninstall_key" DisplayVersion)"
}
expect_override() {  # expect_override yes|no
  if [ "$1" = yes ]; then
    check "Removable = 0 in the 64-bit view" test "$(reg_value 64 "$override_key" Removable)" = "REG_DWORD 0x0"
    check "Removable is 4 bytes" test "$(value_size "$override_key" Removable)" = "type=4 size=4"
  else
    check "no DeviceOverrides value" test -z "$(reg_value 64 "$override_key" Removable)"
  fi
}

for build in "${builds[@]}"; do
  probe=$root/build/regsetup-$build/tests/registry_probe.exe

  run_case "$build" silent-win7 win7 yes /s
  expect_installer " /S" 6.1
  expect_uninstall_values
  expect_override yes

  # Only the exact "/s" selects silent mode.
  run_case "$build" upper-case-win8 win8 yes /S
  expect_installer "" 6.2
  expect_uninstall_values
  expect_override no

  run_case "$build" no-argument-vista vista yes
  expect_installer "" 6.0
  expect_uninstall_values
  expect_override no

  # Only the first argument is looked at.
  run_case "$build" second-argument-win7 win7 yes /x /s
  expect_installer "" 6.1
  expect_override yes

  # No installer: nothing runs, the values are still written.
  run_case "$build" missing-installer-win7 win7 no /s
  check "no program started" test -z "$log"
  expect_uninstall_values
  expect_override yes
done

if ((failures)); then
  echo "regsetup: $failures check(s) failed"
  exit 1
fi
echo "regsetup: all checks passed"
