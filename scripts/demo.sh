#!/usr/bin/env bash
# The main job: builds the module and the command-line tool, then runs `zorconv demo` on its built-in
# sample. Pictures and the contact sheet go to the folder given (default demo-out/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh base
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${ZORCONV_JOBS:-$(nproc)}" --target zorconv ZorConvFilter
build/zorconv demo "${1:-demo-out}"
