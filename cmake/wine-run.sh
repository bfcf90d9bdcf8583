#!/bin/sh
# Runs a Windows program under wine, in a wine prefix of the build's own (WINEPREFIX, default
# build-windows/wine-prefix), with no display, no wine debug output and no offer to install
# wine's optional components.
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$here/build-windows/wine-prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec /usr/lib/wine/wine64 "$@"
