#!/usr/bin/env bash
# Fails, listing them, when tracked C++ files differ from what clang-format
# makes of them with the project's .clang-format, or the HUD's templates from
# what tools/compact_ui.py writes. `scripts/check-format.sh --fix` rewrites
# them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h')
mapfile -t hud < <(git ls-files 'assets/templates/prefab_HUD*.json')
if [ "${1:-}" = "--fix" ]; then
  [ ${#files[@]} -eq 0 ] || clang-format -i "${files[@]}"
  [ ${#hud[@]} -eq 0 ] || python3 tools/compact_ui.py "${hud[@]}"
  exit 0
fi
if [ ${#hud[@]} -gt 0 ]; then
  python3 tools/compact_ui.py --check "${hud[@]}"
fi
bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "format: these files are not formatted (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted"
