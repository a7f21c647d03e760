#!/bin/sh
# Checks the built plugin file as the script extender and a player's game
# folder see it:
# - it exports exactly SKSEPlugin_Load and SKSEPlugin_Version, and each
#   name's ordinal is its own index (the host reads a named export's address
#   at the name's index);
# - it imports only Windows system DLLs, and a release build is stripped
#   (check-imports.sh).
#   check-dll.sh <objdump> <Brindlewick.dll> [stripped]
objdump=$1
dll=$2
want_stripped=$3
status=0
headers=$("$objdump" -p "$dll") || exit 1

names=$(printf '%s\n' "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep '^[[:space:]]*\[ *[0-9]')
expected=$(printf '\t[   0] SKSEPlugin_Load\n\t[   1] SKSEPlugin_Version')
if [ "$names" != "$expected" ]; then
    echo "unexpected export table:"
    printf '%s\n' "$names"
    status=1
fi

sh "$(dirname "$0")/check-imports.sh" "$objdump" "$dll" $want_stripped || status=1
[ $status = 0 ] && echo "exports are as they should be"
exit $status
