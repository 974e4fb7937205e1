#!/bin/sh
# Runs a test executable with the fake space query (the library given first) preloaded; the
# loggers it starts inherit the preload. In a sanitized build the preload comes before the
# AddressSanitizer runtime, which ASan refuses unless told not to check the order.
library="$1"
shift
# The loggers start in workspaces of their own, where a relative path finds nothing.
case "$library" in
/*) ;;
*) library="$(pwd)/$library" ;;
esac
LD_PRELOAD="$library${LD_PRELOAD:+:$LD_PRELOAD}"
ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LD_PRELOAD ASAN_OPTIONS
exec "$@"
