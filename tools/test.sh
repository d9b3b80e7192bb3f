#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The README's test command: installs the Debian packages the build needs
# when they are missing, then builds the default preset into build/ and
# runs every test (cmake --workflow --preset test, which works on its own
# once the packages are there).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash tools/install_packages.sh
exec cmake --workflow --preset test
