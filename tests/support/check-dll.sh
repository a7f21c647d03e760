#!/bin/sh
# Checks the built plugin file as the script extender and a player's game
# folder see it:
# - it exports exactly SKSEPlugin_Load and SKSEPlugin_Version, and each
#   name's ordinal is its own index (the host reads a named export's address
#   at the name's index);
# - it imports only Windows system DLLs (no MinGW runtime beside it);
# - a release build is stripped.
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

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
for dll_name in $imports; do
    case $(printf '%s' "$dll_name" | tr 'A-Z' 'a-z') in
        kernel32.dll|user32.dll|shell32.dll|ole32.dll|version.dll|msvcrt.dll|advapi32.dll|ntdll.dll) ;;
        *) echo "imports a DLL that is not a Windows system DLL: $dll_name"; status=1 ;;
    esac
done

if [ "$want_stripped" = stripped ] && ! "$objdump" -t "$dll" | grep -q "no symbols"; then
    echo "the DLL is not stripped"
    status=1
fi

[ $status = 0 ] && echo "exports and imports are as they should be${want_stripped:+, and the file is stripped}"
exit $status
