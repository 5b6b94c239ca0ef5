#!/usr/bin/env bash
# Installs the game from a build tree into a scratch folder and plays a
# level's replay there to its win, from another working folder, with
# VORLANTH_ASSETS pointing nowhere: the installed game must find its own
# assets, not the source tree's.
#   installed_game.sh prefix BUILD APP_ID   cmake --install --strip to a prefix
#   installed_game.sh deb BUILD APP_ID      cpack -G DEB, then dpkg -x; also checks
#                                           the package's dependencies, that
#                                           its game is stripped and that its
#                                           debug symbols are packaged apart
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
id=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$mode" in
  prefix)
    cmake --install "$build" --prefix "$work/root" --strip >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
    prefix="$work/root"
    ;;
  deb)
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
      { cat "$work/cpack.log"; fail "cpack"; }
    deb=$(find "$work/pkg" -maxdepth 1 -name 'vorlanth_*.deb' | head -1)
    [ -n "$deb" ] || fail "no .deb in $work/pkg"
    [ -n "$(find "$work/pkg" -maxdepth 1 -name 'vorlanth-dbgsym_*.ddeb')" ] || fail "no debug symbols package"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for want in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libbox2d fonts-wqy-microhei; do
      [[ "$depends" == *"$want"* ]] || fail "Depends lacks $want"
    done
    for unwanted in -dev clang gtest gmock googletest benchmark xvfb cmake ninja; do
      [[ "$depends" != *"$unwanted"* ]] || fail "Depends names a developer package ($unwanted)"
    done
    dpkg -x "$deb" "$work/root"
    prefix="$work/root/usr"
    ;;
  *) fail "mode is prefix or deb, not $mode" ;;
esac

game="$prefix/bin/vorlanth"
share="$prefix/share"
[ -x "$game" ] || fail "no game at $game"
if command -v readelf >/dev/null && readelf -S "$game" | grep -q '\.debug_info'; then fail "the installed game is not stripped"; fi
for f in "applications/$id.desktop" "metainfo/$id.metainfo.xml" "icons/hicolor/scalable/apps/$id.svg" \
         "icons/hicolor/48x48/apps/$id.png" "icons/hicolor/256x256/apps/$id.png" "vorlanth/scenes/0_0.json"; do
  [ -f "$share/$f" ] || fail "not installed: $share/$f"
done
[ ! -e "$prefix/bin/solve_level" ] && [ ! -e "$prefix/bin/vorlanth_tests" ] || fail "developer tools installed"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
status=0
env VORLANTH_ASSETS="$work/no-such-assets" "$game" --headless --scene 0_0 \
    --input "$share/vorlanth/replays/0_0_3star.input" --frames 3600 \
    --data-dir "$work/data" --dump "$work/dump.json" >"$work/run.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/run.log"; fail "the installed game exited $status"; }
grep -q '"isWin": true' "$work/dump.json" || { cat "$work/run.log"; fail "the replay did not win"; }
[ -s "$work/data/logs/vorlanth.log" ] || fail "no log file in the data folder"
echo "ok: $mode: the installed game won 0_0 from $prefix"
