#!/usr/bin/env bash
# Checks a built package the way a technician's PC would use it: unpacks it into a scratch root
# (nothing is installed on this machine), hides the build trees, and runs the installed
# programs from the scratch root with a clean environment; then lintian.
# Usage: tools/check-package.sh PACKAGE.deb
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(readlink -f "$1")
version=$(dpkg-deb -f "$deb" Version)
scratch=$(mktemp -d)
hidden=""
restore() {
  [ -n "$hidden" ] && [ -d "$hidden" ] && mv "$hidden" build
  rm -rf "$scratch"
}
trap restore EXIT
trap 'exit 130' INT TERM
fail() { echo "check-package: $*" >&2; exit 1; }

cp "$deb" "$scratch/"
deb="$scratch/$(basename "$deb")"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
src="$PWD"
if [ -d build ]; then
  hidden="build.hidden-$$"
  mv build "$hidden"
fi

arch_lib=$(ls -d "$root"/usr/lib/*/corvan 2>/dev/null | head -1)
[ -n "$arch_lib" ] || fail "no library folder usr/lib/<arch>/corvan in the package"
for f in usr/bin/Vetra usr/bin/corvan-ports usr/bin/corvan-modules usr/bin/corvan_rs232_simulator usr/bin/corvan_module_version \
         usr/bin/corvan-demo usr/lib/udev/rules.d/60-corvan-serial.rules usr/share/corvan/settings.reg \
         usr/share/corvan/templates/Desktst.tpl usr/share/applications/Vetra.desktop \
         usr/share/icons/hicolor/scalable/apps/vetra.svg usr/share/man/man1/Vetra.1.gz \
         usr/share/man/man1/corvan-ports.1.gz usr/share/doc/corvan/copyright \
         usr/bin/corvan-replay usr/bin/corvan-report usr/share/man/man1/corvan-replay.1.gz \
         usr/share/man/man1/corvan-report.1.gz; do
  [ -e "$root/$f" ] || fail "$f is missing from the package"
done

if [ -e "$root/usr/bin/CorvanUtilities" ]; then
  for f in usr/share/applications/CorvanUtilities.desktop usr/share/icons/hicolor/scalable/apps/corvanutilities.svg \
           usr/share/man/man1/CorvanUtilities.1.gz; do
    [ -e "$root/$f" ] || fail "$f is missing from the package"
  done
fi

# Every ELF file finds its libraries through its own folder, never through a build tree.
elf_count=0
while IFS= read -r -d '' f; do
  file -b "$f" | grep -q '^ELF' || continue
  elf_count=$((elf_count+1))
  runpath=$(readelf -d "$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p; s/.*(RPATH).*\[\(.*\)\]/\1/p')
  IFS=: read -ra entries <<<"$runpath"
  for e in "${entries[@]}"; do
    case "$e" in '$ORIGIN'*) ;; *) fail "${f#"$root"} has run path entry '$e'";; esac
  done
  missing=$(env -i ldd "$f" 2>&1 | grep 'not found' || true)
  [ -z "$missing" ] || fail "${f#"$root"} misses libraries: $missing"
done < <(find "$root" -type f -print0)
[ "$elf_count" -ge 10 ] || fail "only $elf_count ELF files in the package"
if grep -rlF "$src" "$root" >/dev/null; then
  fail "installed files name the source tree: $(grep -rlF "$src" "$root" | head -5 | tr '\n' ' ')"
fi
echo "check-package: $elf_count ELF files, run paths relative, every library found"

run() { (cd "$scratch" && env -i PATH=/usr/bin:/bin HOME="$scratch/home" LANG=C.UTF-8 "$@"); }

out=$(run "$root/usr/bin/corvan-ports") || fail "corvan-ports failed"
grep -q '^Port table:' <<<"$out" || fail "corvan-ports printed no port table"
grep -qE '^  COM20 ' <<<"$out" || fail "corvan-ports printed no COM20 row"
echo "check-package: corvan-ports lists the port table"
# The scanner's udev rule names the mapped port by its stable name and nothing else.
printf '[HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan Serial Ports]\n"COM5"="/dev/serial/by-id/usb-Pellam_X-if00-port0"\n' \
  > "$scratch/ports.reg"
out=$(run CORVAN_SETTINGS_STORE="$scratch/ports.reg" "$root/usr/bin/corvan-ports" --udev-rule) ||
  fail "corvan-ports --udev-rule failed: $out"
[ "$(grep -v '^#' <<<"$out" | grep -v '^$')" = \
  'SUBSYSTEM=="tty", SYMLINK=="serial/by-id/usb-Pellam_X-if00-port0", ENV{ID_MM_DEVICE_IGNORE}="1"' ] ||
  fail "corvan-ports --udev-rule printed another rule: $out"
! grep -q 'ID_MM_DEVICE_IGNORE' "$root/usr/lib/udev/rules.d/60-corvan-serial.rules" ||
  fail "the packaged udev rule keeps ModemManager away from every serial device"
echo "check-package: corvan-ports --udev-rule names the mapped port only"

modules=()
for m in Corvan2 Corvan3 Corvan4 Corvan6 Corvan8 CorvanLucen2 CorvanLucen4 PellamScore Corvan15USB Corvan21USB; do
  [ -f "$arch_lib/lib$m.so" ] || fail "driver module $m is missing"
  modules+=("$arch_lib/lib$m.so")
done
out=$(run "$root/usr/bin/corvan_module_version" "${modules[@]}") || fail "corvan_module_version failed"
[ "$(grep -c "	$version" <<<"$out")" -eq 10 ] || fail "module versions differ from $version: $out"
echo "check-package: 10 driver modules carry version $version"

# The manual pages carry the package's version and a date the manual tools read (YYYY-MM-DD).
for page in "$root"/usr/share/man/man1/*.1.gz; do
  th=$(zcat "$page" | grep -m1 '^\.TH ') || fail "${page#"$root"} has no title line"
  grep -qE "^\.TH [^ ]+ [0-9] \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"corvan $version\"" <<<"$th" \
    || fail "${page#"$root"}: title line '$th' lacks the date or version $version"
done
echo "check-package: every manual page names version $version and a dated release"

# The factory finds and loads every module from the unpacked tree.
out=$(run "$root/usr/bin/corvan-modules") || fail "corvan-modules reports a broken module: $out"
[ "$(grep -c ': loads, driver version' <<<"$out")" -eq 10 ] || fail "not every module loads: $out"
echo "check-package: the factory loads the 10 installed driver modules"

# Vetra on the built-in simulator through the installed demo set-up; the start-up timer ends it
# once the main window is shown.
demo="$scratch/home/demo"
err=$(run QT_QPA_PLATFORM=offscreen VETRA_STARTUP_TIME=1 CORVAN_DEMO_DIR="$demo" \
      timeout 120 "$root/usr/bin/corvan-demo" Vetra 2>&1 >/dev/null) || fail "installed Vetra failed: $err"
grep -q 'main window shown' <<<"$err" || fail "installed Vetra did not report its main window: $err"
[ -f "$demo/Vetra Templates/Desktst.tpl" ] || fail "the demo set-up copied no templates"
[ -f "$demo/Vetra.cfg" ] || fail "installed Vetra wrote no configuration into the demo root"
echo "check-package: installed Vetra $(grep -o 'main window shown.*after main' <<<"$err") (simulated scanner)"

if [ -e "$root/usr/bin/CorvanUtilities" ]; then
  err=$(run QT_QPA_PLATFORM=offscreen CORVAN_UTILITIES_STARTUP_TIME=1 CORVAN_DEMO_DIR="$demo" XDG_RUNTIME_DIR="$scratch" \
        timeout 120 "$root/usr/bin/corvan-demo" CorvanUtilities 2>&1 >/dev/null) || fail "installed CorvanUtilities failed: $err"
  grep -q 'main window shown' <<<"$err" || fail "installed CorvanUtilities did not report its main window: $err"
  echo "check-package: installed CorvanUtilities $(grep -o 'main window shown.*' <<<"$err" | head -1) (simulated scanner)"
  # Without a desktop an option runs on the terminal: the folded-sheet switch on the simulated
  # scanner, its box on standard error, exit code 0.
  err=$(run env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM CORVAN_DEMO_DIR="$demo" XDG_RUNTIME_DIR="$scratch" \
        timeout 120 "$root/usr/bin/corvan-demo" CorvanUtilities /EnableFoldedSheet 2>&1 </dev/null >/dev/null) ||
    fail "installed CorvanUtilities /EnableFoldedSheet failed without a desktop: $err"
  grep -q '^Folded sheet operation has been enabled.$' <<<"$err" || fail "no folded-sheet message on standard error: $err"
  echo "check-package: installed CorvanUtilities /EnableFoldedSheet runs without a desktop"
  # The demo's calibration tables are in the package and laid out in the demo folder, so the
  # installed demo downloads them before anyone has calibrated: the tables alone, then everything.
  for t in Thickness.c:66 TopReadHead.g:48 TopReadHead.c:3008 BottomReadHead.g:48 BottomReadHead.c:3008; do
    f="usr/share/corvan/demo/Tables/${t%%:*}"
    [ -f "$root/$f" ] || fail "$f is missing from the package"
    [ "$(stat -c %s "$root/$f")" -eq "${t##*:}" ] || fail "$f does not hold ${t##*:} bytes"
    cmp -s "$root/$f" "$demo/Tables/${t%%:*}" || fail "the demo set-up did not lay out $f"
  done
  for option in /DownloadCalibrationTables /Download; do
    err=$(run env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM CORVAN_DEMO_DIR="$demo" XDG_RUNTIME_DIR="$scratch" \
          timeout 120 "$root/usr/bin/corvan-demo" CorvanUtilities "$option" 2>&1 </dev/null >/dev/null) ||
      fail "installed CorvanUtilities $option failed with the demo tables: $err"
    [ "$(grep -c '^Table [1-5] of 5 sent: ' <<<"$err")" -eq 5 ] || fail "$option did not send the five tables: $err"
  done
  echo "check-package: the installed demo downloads its own tables (/DownloadCalibrationTables, /Download)"
fi

# The maintainer scripts, run against a scratch root (their paths rewritten into it) with a
# recording udevadm: the example store appears only where none exists, an edited store survives
# an upgrade and a purge, and only an asked-for purge removes it.
ctl="$scratch/control"
dpkg-deb -e "$deb" "$ctl"
m="$scratch/mroot"
mkdir -p "$m/run/udev" "$m/usr/share" "$scratch/fakebin"
cp -r "$root/usr/share/corvan" "$m/usr/share/"
printf '#!/bin/sh\necho "$*" >> "%s/udevadm.log"\n' "$scratch" > "$scratch/fakebin/udevadm"
chmod +x "$scratch/fakebin/udevadm"
for s in postinst postrm; do
  sed -e "s#/etc/corvan#$m/etc/corvan#g; s#/var/lib/corvan#$m/var/lib/corvan#g" \
      -e "s#/usr/share/corvan#$m/usr/share/corvan#g; s#/run/udev#$m/run/udev#g" "$ctl/$s" > "$scratch/$s"
done
mscript() { PATH="$scratch/fakebin:/usr/bin:/bin" sh "$scratch/$1" "${@:2}"; }
mscript postinst configure
cmp -s "$m/etc/corvan/settings.reg" "$root/usr/share/corvan/settings.reg" || fail "postinst wrote no example store"
[ -f "$m/var/lib/corvan/Vetra Templates/Desktst.tpl" ] || fail "postinst did not fill the data folder"
grep -q 'control --reload-rules' "$scratch/udevadm.log" || fail "postinst did not reload the udev rules"
# The data folders are sticky (each technician's files stay his own), set again on an upgrade.
datamodes() { stat -c %a "$m/var/lib/corvan" "$m/var/lib/corvan/Vetra Templates" | tr '\n' ' '; }
sticky=$(if getent group dialout >/dev/null; then echo "3775 3775 "; else echo "1755 1755 "; fi)
[ "$(datamodes)" = "$sticky" ] || fail "data folder modes $(datamodes)instead of $sticky"
chmod -t "$m/var/lib/corvan" "$m/var/lib/corvan/Vetra Templates"
echo '"RootDirectory"="/srv/site/"' > "$m/etc/corvan/settings.reg"
mscript postinst configure 1.0.0
[ "$(datamodes)" = "$sticky" ] || fail "an upgrade left the data folder modes $(datamodes)instead of $sticky"
grep -q '/srv/site/' "$m/etc/corvan/settings.reg" || fail "postinst overwrote an existing store"
mscript postrm remove
mscript postrm purge
grep -q '/srv/site/' "$m/etc/corvan/settings.reg" || fail "purge removed the store without being asked"
[ -d "$m/var/lib/corvan" ] || fail "purge removed the data folder without being asked"
CORVAN_PURGE_SETTINGS=yes mscript postrm purge
[ ! -e "$m/etc/corvan" ] && [ ! -e "$m/var/lib/corvan" ] || fail "an asked-for purge left the store"
echo "check-package: maintainer scripts keep an existing store; only an asked-for purge removes it; data folders ${sticky% }"

if [ -n "$hidden" ]; then mv "$hidden" build; hidden=""; fi

# Lintian: errors fail, warnings are listed.
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" 2>&1 | tee "$scratch/lintian.log" \
    || fail "lintian reports errors"
  echo "check-package: lintian: $(grep -c '^E:' "$scratch/lintian.log" || true) errors, $(grep -c '^W:' "$scratch/lintian.log" || true) warnings"
else
  fail "lintian is not installed"
fi
