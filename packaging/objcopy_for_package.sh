#!/bin/sh
# objcopy as CPack calls it to move the programs' debug information into the -dbgsym
# packages: its strip also drops the compilers' .comment and .note sections, which a
# program never reads, as Debian's own packages do.
if [ "$1" = --strip-unneeded ]; then
    shift
    exec objcopy --strip-unneeded --remove-section=.comment --remove-section=.note "$@"
fi
exec objcopy "$@"
