#!/usr/bin/env bash
# Refuses an include that points up the layers. Folders are layers, bottom to top; a file may include its
# own folder and the folders below it. fusion/ and procedures/ share a layer but do not include each other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
layers=(core platform ui sensors charts "fusion procedures" maps update instruments app)
rank() {
    local i=0
    for group in "${layers[@]}"; do
        for layer in $group; do
            [ "$layer" = "$1" ] && { echo "$i"; return; }
        done
        i=$((i + 1))
    done
    echo -1
}
status=0
while IFS= read -r file; do
    own=${file%%/*}
    own_rank=$(rank "$own")
    while IFS=: read -r line target; do
        [ -n "$target" ] || continue
        target_rank=$(rank "$target")
        [ "$target_rank" -ge 0 ] || continue
        if [ "$target_rank" -gt "$own_rank" ] || { [ "$target_rank" -eq "$own_rank" ] && [ "$target" != "$own" ]; }; then
            echo "$file:$line: includes $target/ from $own/, which lies below it"
            status=1
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([a-z]+)\/.*/\1:\2/')
done < <(git ls-files -co --exclude-standard -- '*.h' '*.cpp' | grep -E '^(core|platform|ui|sensors|charts|fusion|procedures|maps|update|instruments|app)/')
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
