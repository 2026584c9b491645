#!/usr/bin/env bash
# Builds the utility and cleans a copy of the sample FileDir with -A -U,
# then shows what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target veldrix >/dev/null
work=$(mktemp -d /tmp/veldrix-demo.XXXXXX)
cp examples/DIR01 "$work/DIR01"
# Each key poll reads one byte when standard input is not the keyboard:
# give it plenty of harmless ones.
head -c 4096 /dev/zero | tr '\0' ' ' >"$work/keys"
(cd "$work" && "$OLDPWD/build/veldrix" -a -u DIR01 <keys | tr -d '\r')
echo "--- what changed (backup in $work/DIR01.BAK):"
diff -u --strip-trailing-cr "$work/DIR01.BAK" "$work/DIR01" || true
