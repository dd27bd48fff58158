#!/usr/bin/env bash
# Checks the Debian package without installing it: packs BUILD_DIR with CPack
# (or takes DEB), unpacks it with dpkg-deb -x into a temporary folder and checks
# its control fields and files, the desktop entry and AppStream data, lintian,
# telvoro-resolve resolving a loopback page, and telvoro on a private desktop
# playing the tutorial movie and showing its pictures from the unpacked tree.
#
#   tests/package/check_package.sh BUILD_DIR [DEB]
#
# BUILD_DIR is a build configured with cmake/loopback.cmake and built (as
# scripts/test.sh makes build-test), so that the tutorial address points at
# loopback. Screenshots land in BUILD_DIR/artifacts/package/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
(($# >= 1)) || { echo "usage: $0 BUILD_DIR [DEB]" >&2; exit 2; }
build=$(cd "$1" && pwd)
artifacts=$build/artifacts/package
mkdir -p "$artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/telvoro-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=0
passed=0
ok() { echo "ok   $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
[[ -n $version ]] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 2; }

if (($# >= 2)); then
  deb=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
else
  cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
  deb=$work/cpack/telvoro_${version}_amd64.deb
fi
[[ -f $deb ]] || { echo "no package at $deb" >&2; exit 1; }
[[ $(basename "$deb") == "telvoro_${version}_amd64.deb" ]] && ok "file name $(basename "$deb")" ||
  fail "file name $(basename "$deb"), wanted telvoro_${version}_amd64.deb"

# --- control fields ---
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == telvoro && $(field Version) == "$version" && $(field Architecture) == amd64 ]] &&
  ok "Package telvoro, Version $version, Architecture amd64" ||
  fail "control: Package $(field Package), Version $(field Version), Architecture $(field Architecture)"
depends=$(field Depends)
# Each dependency of a list, alternatives kept together ("a | b"), without version bounds.
names() { tr ',' '\n' | sed -E 's/\([^)]*\)//g; s/ +/ /g; s/^ //; s/ $//' | grep -v '^$' | sort -u; }
depends_names=$(names <<<"$depends")
# What the binaries need, as dpkg-shlibdeps reads them on this machine (each
# release has its own library package names), and what no library names.
shlib_dir=$work/shlibdeps
mkdir -p "$shlib_dir/debian"
printf 'Source: telvoro\n\nPackage: telvoro\nArchitecture: any\n' >"$shlib_dir/debian/control"
dpkg-deb -x "$deb" "$shlib_dir/root"
shlibs=$(cd "$shlib_dir" && dpkg-shlibdeps -O root/usr/bin/telvoro root/usr/bin/telvoro-resolve 2>/dev/null |
         sed -n 's/^shlibs:Depends=//p')
expected=$( (names <<<"$shlibs"; tr ' ' '\n' <"$build/packaging/runtime-depends.txt") | grep -v '^$' | sort -u)
missing=$(comm -23 <(echo "$expected") <(echo "$depends_names") | paste -sd' ')
[[ -n $shlibs && -z $missing ]] &&
  ok "Depends ($(grep -c . <<<"$depends_names") entries) names the libraries dpkg-shlibdeps finds and the run-time needs" ||
  fail "Depends lacks ${missing:-what dpkg-shlibdeps finds (it found nothing)}: $depends"

# GLib checks who sent a D-Bus signal from 2.80.1 on, and from Debian 12's
# backport (CVE-2024-34397): some entry of Depends, all of whose alternatives
# are GLib, asks for a fixed one.
glib_fixed() {
  python3 - "$depends" <<'PY'
import subprocess, sys
minimum = {"libglib2.0-0": "2.74.6-2+deb12u1", "libglib2.0-0t64": "2.80.1"}
def fixed(alternative):
    name, _, bound = alternative.strip().partition(" ")
    if name not in minimum or not bound.startswith("(>= ") or not bound.endswith(")"):
        return False
    return subprocess.run(["dpkg", "--compare-versions", bound[4:-1], "ge", minimum[name]]).returncode == 0
sys.exit(0 if any(all(fixed(a) for a in entry.split("|")) for entry in sys.argv[1].split(",")) else 1)
PY
}
glib_fixed && ok "Depends asks for a GLib that checks who sent a D-Bus signal" ||
  fail "Depends lets a GLib without the fix of CVE-2024-34397 do: $depends"

# --- files ---
root=$work/root
dpkg-deb -x "$deb" "$root"
expected=(
  usr/bin/telvoro usr/bin/telvoro-resolve
  usr/share/telvoro/tutorial-step1.png usr/share/telvoro/tutorial-step2.png usr/share/telvoro/telvoro.png
  usr/share/telvoro/ruffle/ruffle.js usr/share/telvoro/ruffle/package.json
  usr/share/applications/io.github.telvoro.Telvoro.desktop
  usr/share/icons/hicolor/scalable/apps/telvoro.svg usr/share/icons/hicolor/256x256/apps/telvoro.png
  usr/share/metainfo/io.github.telvoro.Telvoro.metainfo.xml
  usr/share/man/man1/telvoro.1.gz usr/share/man/man1/telvoro-resolve.1.gz
  usr/share/doc/telvoro/copyright usr/share/doc/telvoro/changelog.gz
)
missing=()
for f in "${expected[@]}"; do [[ -f $root/$f ]] || missing+=("$f"); done
((${#missing[@]} == 0)) && ok "the package holds its ${#expected[@]} files" || fail "missing from the package: ${missing[*]}"
ls "$root"/usr/share/telvoro/ruffle/*.wasm >/dev/null 2>&1 && ok "Ruffle's WebAssembly is there" || fail "no Ruffle .wasm"
# Ruffle at the version of the npm lock file.
locked=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["packages"]["node_modules/@ruffle-rs/ruffle"]["version"])' \
         "$source_dir/package-lock.json")
shipped=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["version"])' "$root/usr/share/telvoro/ruffle/package.json")
[[ $locked == "$shipped" ]] && ok "Ruffle $shipped as the lock file says" || fail "Ruffle $shipped, lock file $locked"
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $outside ]] && ok "everything under /usr" || fail "outside /usr: $outside"
for page in telvoro telvoro-resolve; do
  if gzip -t "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null &&
     out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) && [[ -z $out ]]; then
    ok "man page $page(1) renders without warnings"
  else
    fail "man page $page(1): ${out:-not gzip}"
  fi
done

# --- both commands from the unpacked tree ---
[[ $(env -u DISPLAY "$root/usr/bin/telvoro" --version) == "telvoro $version" &&
   $("$root/usr/bin/telvoro-resolve" --version) == "telvoro-resolve $version" ]] &&
  ok "both commands say version $version" || fail "the commands' --version"
# The same version in the AppStream release, the man pages' headers and the changelog.
metainfo=$root/usr/share/metainfo/io.github.telvoro.Telvoro.metainfo.xml
stale=()
grep -qF "<release version=\"$version\"" "$metainfo" || stale+=(metainfo)
for page in telvoro telvoro-resolve; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | head -1 | grep -qF "\"Telvoro $version\"" || stale+=("$page.1")
done
zcat "$root/usr/share/doc/telvoro/changelog.gz" | head -1 | grep -qF "telvoro ($version)" || stale+=(changelog)
((${#stale[@]} == 0)) && ok "metainfo, man pages and changelog say $version" || fail "another version in: ${stale[*]}"
# A loopback page with the third site's marker (no name is looked up: the server binds 127.0.0.1 by number).
resolved=$(cd "$source_dir/tests/desktop" && python3 -c '
import desktop, subprocess, sys
with open(sys.argv[2], "rb") as f:
    page = f.read()
server = desktop.Server(0, {"/letv.html": ("text/html", page)})
try:
    port = server.httpd.server_address[1]
    run = subprocess.run([sys.argv[1], "http://127.0.0.1:%d/letv.html" % port], capture_output=True, timeout=60)
    sys.stdout.write("%d %s" % (run.returncode, run.stdout.decode()))
finally:
    server.stop()
' "$root/usr/bin/telvoro-resolve" "$source_dir/resolve/testdata/letv.html")
[[ $resolved == "0 http://i7.imgs.letv.com/"*"/swfPlayer.swf?id=2151378&amp;v=1" ]] &&
  ok "telvoro-resolve from the package resolves a loopback page" || fail "telvoro-resolve gave: $resolved"

# --- desktop entry, AppStream, lintian ---
out=$(desktop-file-validate "$root/usr/share/applications/io.github.telvoro.Telvoro.desktop" 2>&1) && [[ -z $out ]] &&
  ok "desktop-file-validate" || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --explain "$root/usr/share/metainfo/io.github.telvoro.Telvoro.metainfo.xml" 2>&1) &&
  ok "appstreamcli validate" || fail "appstreamcli validate: $out"
# Every tag lintian shows, down to the pedantic ones, fails the check unless it
# is one of these, each for its reason:
accepted=(
  # Ruffle's WebAssembly is 98 % of the package. Debian would move it into an
  # Architecture: all telvoro-data package to share it between architectures;
  # one amd64 file is simpler to hand to apt, and there is only one architecture.
  arch-dep-package-has-big-usr-share
)
# A build made without Debian's hardening flags (build-test is; scripts/package.sh's
# is not) gives binaries without them: lintian says so, and that is all.
flags="$(cache CMAKE_CXX_FLAGS) $(cache "CMAKE_CXX_FLAGS_$(cache CMAKE_BUILD_TYPE | tr a-z A-Z)")"
[[ $flags == *_FORTIFY_SOURCE* ]] || accepted+=(hardening-no-fortify-functions)
[[ $(cache CMAKE_EXE_LINKER_FLAGS) == *"-z,now"* ]] || accepted+=(hardening-no-bindnow)
suppressed=$(IFS=,; echo "${accepted[*]}")
# Its complaint about running as root (as CI does) goes to standard error, kept apart.
if out=$(lintian --fail-on error,warning,info,pedantic --display-info --pedantic --tag-display-limit 0 \
           --suppress-tags "$suppressed" "$deb" 2>"$work/lintian.err"); then
  ok "lintian (tags let through: $suppressed)"
else
  fail "lintian:"$'\n'"$out"$'\n'"$(grep -v 'root privileges' "$work/lintian.err")"
fi

# --- telvoro from the unpacked tree on a private desktop ---
# Its pictures and Ruffle may come only from the unpacked tree: the source
# tree's and the build's install prefix are hidden inside the sandbox.
hide=("$source_dir/shell/assets" "$source_dir/node_modules")
prefix_data="$(cache CMAKE_INSTALL_PREFIX)/share/telvoro"
[[ -d $prefix_data ]] && hide+=("$prefix_data")
desktop_run() {
  "$source_dir/tests/desktop/sandbox.sh" --online -- bash -c '
    while [[ $1 != -- ]]; do mount -t tmpfs -o ro telvoro-hidden "$1"; shift; done; shift
    exec env -u TELVORO_RUFFLE_DIR "$@"' hide "${hide[@]}" -- "$@"
}
if desktop_run python3 "$source_dir/tests/ruffle/flash_test.py" --telvoro "$root/usr/bin/telvoro" \
     --artifacts "$artifacts" telvoro-start; then
  ok "the unpacked telvoro plays the tutorial movie with its own Ruffle ($artifacts/telvoro-start.png)"
else
  fail "the unpacked telvoro did not play the tutorial movie"
fi
if desktop_run python3 "$here/unpacked_desktop_test.py" "$root" "$artifacts"; then
  ok "the unpacked telvoro shows its icon and tutorial pictures ($artifacts/unpacked-tutorial.png)"
else
  fail "the unpacked telvoro's icon or pictures"
fi

echo "package: $passed passed, $failed failed"
((failed == 0))
