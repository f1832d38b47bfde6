#!/usr/bin/env bash
# Refuses an include that points up the layers. Folders are layers, bottom to top; a file may include its
# own folder and the folders below it. fusion/ and procedures/ share a layer but do not include each other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
layers="core platform ui sensors charts fusion,procedures maps update instruments app"
git ls-files -co --exclude-standard -- '*.h' '*.cpp' |
  grep -E '^(core|platform|ui|sensors|charts|fusion|procedures|maps|update|instruments|app)/' |
  xargs awk -v layers="$layers" '
    BEGIN {
        n = split(layers, groups, " ")
        for (i = 1; i <= n; ++i) {
            m = split(groups[i], names, ",")
            for (j = 1; j <= m; ++j) rank[names[j]] = i
        }
    }
    FNR == 1 { own = FILENAME; sub(/\/.*/, "", own) }
    /^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+\// {
        target = $0
        sub(/^[^"]*"/, "", target)
        sub(/\/.*/, "", target)
        if (!(target in rank)) next
        if (rank[target] > rank[own] || (rank[target] == rank[own] && target != own)) {
            printf "%s:%d: includes %s/ from %s/, which lies below it\n", FILENAME, FNR, target, own
            status = 1
        }
    }
    END {
        if (!status) print "layers: every include points down"
        exit status
    }' || exit 1
