#!/usr/bin/env bash
# Builds marvek-cli and marvek with the sanitizers (build/test) and runs the soak: two workers of
# random operations, some killed, against scratch books and game files. Not run by ./test.sh.
# Usage: bench/soak.sh [--seconds N] [--seed N] [--kill-share F] [--bin DIR] ... (bench/soak.py --help)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ " $* " != *" --bin "* ]]; then
  if [[ ! -f build/test/build.ninja ]]; then
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVEK_SANITIZE=ON -DMARVEK_TESTS=ON >/dev/null
  fi
  cmake --build build/test --target marvek-cli marvek -j2
fi
exec python3 bench/soak.py "$@"
