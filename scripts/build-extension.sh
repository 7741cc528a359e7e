#!/bin/bash
# Builds the extension module into the virtual environment whose Python is
# $1 (the C++ test programs are built by `make test`), printing a line per
# compiled file as it goes. The whole log is kept in build/extension.log and
# its end is printed when the build fails.
set -uo pipefail
python=$1
log=build/extension.log
mkdir -p build
"$python" -m pip install -v --disable-pip-version-check --no-build-isolation --no-deps \
  --config-settings=cmake.define.KIVOLT_BUILD_TESTS=ON . 2>&1 | tee "$log" |
  awk '/^ *\[[0-9]+\/[0-9]+\] / { sub(/^ */, ""); print; fflush() }'
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
fi
exit "$status"
