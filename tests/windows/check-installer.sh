#!/usr/bin/env bash
# The per-user installer under Wine, in the throw-away prefix of tools/test-windows.sh: msiexec
# installs it as the user without elevation, the programs (the stripped ones the build made) and
# the Start-menu entry are there, corvane.exe started from the installed place shows its window
# and closes (the window test run on that executable). A build with a higher fourth version field
# installed over it replaces it: one product afterwards, with the newer files. msiexec /x removes
# every file and the product's entry again.
# Usage: check-installer.sh MSI WINDOW_TESTS_EXE WXS PROGRAMS_DIR VERSION UPGRADE_BELOW
#   PROGRAMS_DIR holds the programs the MSI was built from; the newer build is made from them
#   with wixl, as the build made the MSI from WXS.
set -euo pipefail
msi=$1
window_tests=$2
wxs=$3
programs=$4
version=$5
upgrade_below=$6
if [[ -z "${WINEPREFIX:-}" || ! -f "$WINEPREFIX/.corvane-test-prefix" ]]; then
  echo "check-installer.sh: WINEPREFIX must be a test prefix made by tools/test-windows.sh" >&2
  exit 125
fi
export WINEDEBUG=-all
wine=/usr/lib/wine/wine64
users=$WINEPREFIX/drive_c/users
fail() {
  echo "check-installer.sh: $*" >&2
  exit 1
}
installed_files() {
  find "$users" \( -path '*/AppData/Local/Programs/Oberit Corvane*' \
    -o -path '*/Start Menu/Programs/Oberit Corvane.lnk' \) -print | LC_ALL=C sort
}
# The products named "Oberit Corvane" among the registry's uninstall entries, the machine's and
# the user's: one "KEY VERSION" line each.
products() {
  local hive
  for hive in HKLM HKCU; do
    "$wine" reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null |
      tr -d '\r' | awk '
        /^HKEY_/ { key = $0; name = 0; shown = "" }
        /DisplayName[ \t]+REG_SZ[ \t]+Oberit Corvane$/ { name = 1 }
        /DisplayVersion[ \t]+REG_SZ/ { shown = $NF }
        name && shown != "" { print key, shown; name = 0 }' || true
  done
}
programs_are() {
  local program
  for program in corvane.exe corvanectl.exe certinfo.exe; do
    cmp -s "$folder/$program" "$1/$program" || fail "$program is not the one of $2"
  done
}

[[ -z "$(installed_files)" ]] || fail "the prefix holds an installation already"
"$wine" msiexec /i "$("$wine" winepath -w "$msi" 2>/dev/null)" /qn || fail "msiexec /i failed ($?)"

folder=$(find "$users" -type d -path '*/AppData/Local/Programs/Oberit Corvane' -print -quit)
[[ -n "$folder" ]] || fail "no program folder under the user's AppData/Local/Programs"
for program in corvane.exe corvanectl.exe certinfo.exe; do
  [[ -s "$folder/$program" ]] || fail "$program is not installed"
  ! grep -qa '\.debug_info' "$folder/$program" || fail "$program carries debug information"
done
programs_are "$programs" "the build"
entry=$(find "$users" -path '*/Start Menu/Programs/Oberit Corvane.lnk' -print -quit)
[[ -n "$entry" ]] || fail "no Start-menu entry"
grep -qa 'corvane.exe' "$entry" || fail "the Start-menu entry does not start corvane.exe"
[[ $(products | wc -l) -eq 1 ]] || fail "not one product after the install: $(products)"
echo "installed: $(installed_files | sed "s|$users/||" | tr '\n' ' ')"

# The installed corvane.exe: its window shows, in the designed place, and it closes cleanly.
CORVANE_EXE=$("$wine" winepath -w "$folder/corvane.exe" 2>/dev/null) \
  "$wine" "$window_tests" --gtest_filter='CorvaneProcess.*' || fail "the installed corvane.exe failed"

# A newer build of this version: its fourth field one higher, its programs told apart by a few
# bytes past their end (which Windows does not load).
IFS=. read -r major minor patch tweak <<<"$version"
newer_version=$major.$minor.$patch.$((${tweak:-0} + 1))
newer=$(mktemp -d)
trap 'rm -rf "$newer"' EXIT
for program in corvane.exe corvanectl.exe certinfo.exe; do
  cp "$programs/$program" "$newer/$program"
  printf 'newer build %s' "$newer_version" >>"$newer/$program"
done
(cd "$newer" && wixl --arch x64 --output newer.msi -D Version="$newer_version" \
  -D UpgradeBelow="$upgrade_below" -D CorvaneExe=corvane.exe -D CorvanectlExe=corvanectl.exe \
  -D CertinfoExe=certinfo.exe "$wxs") || fail "wixl could not build $newer_version"
newer_msi=$("$wine" winepath -w "$newer/newer.msi" 2>/dev/null)
"$wine" msiexec /i "$newer_msi" /qn || fail "msiexec /i of $newer_version failed ($?)"
found=$(products)
[[ $(wc -l <<<"$found") -eq 1 && "$found" == *" $newer_version" ]] ||
  fail "after $newer_version over $version the products are: ${found:-none}"
programs_are "$newer" "the newer build"
echo "upgraded: $found"

"$wine" msiexec /x "$newer_msi" /qn || fail "msiexec /x failed ($?)"
left=$(installed_files)
[[ -z "$left" ]] || fail "left after the uninstall: $left"
[[ -z "$(products)" ]] || fail "an uninstall entry is left: $(products)"
echo "uninstalled: nothing left"
