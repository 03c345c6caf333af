#!/bin/sh
# Installs the board page's npm packages (the terminal widget, and the
# browser tests' driver) into web/node_modules, as web/package-lock.json
# pins them. Called by tools/setup.sh; quick when they are present.
set -e
cd "$(dirname "$0")/../web"
if ! command -v npm >/dev/null 2>&1; then
  echo "web-setup: npm is missing (tools/setup.sh installs it)" >&2
  exit 1
fi
# Up to date when every package the lock names is installed at its version.
if [ -f node_modules/.package-lock.json ] && [ node_modules/.package-lock.json -nt package-lock.json ] &&
   [ -f node_modules/@xterm/xterm/lib/xterm.js ] && [ -f node_modules/playwright-core/package.json ]; then
  exit 0
fi
echo "web-setup: npm ci (web/)" >&2
npm ci --no-audit --no-fund --loglevel=error
