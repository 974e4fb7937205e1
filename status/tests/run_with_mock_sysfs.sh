#!/bin/sh
# Runs a test executable under umockdev's preload, which lets it build a mock sysfs.
# The preload comes before the AddressSanitizer runtime in a sanitized build; ASan refuses
# that unless told not to check the order, also when the test cases are only listed.
ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
exec umockdev-wrapper "$@"
