#!/bin/sh
# Checks a built Windows file as a player's Windows sees it: it ships with
# nothing beside it, so it imports only Windows system DLLs (no MinGW
# runtime), and a release build is stripped.
#   check-imports.sh <objdump> <file.dll|file.exe> [stripped]
objdump=$1
file=$2
want_stripped=$3
status=0
headers=$("$objdump" -p "$file") || exit 1
for dll_name in $(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case $(printf '%s' "$dll_name" | tr 'A-Z' 'a-z') in
        kernel32.dll|user32.dll|shell32.dll|ole32.dll|version.dll|msvcrt.dll|advapi32.dll|ntdll.dll) ;;
        *) echo "imports a DLL that is not a Windows system DLL: $dll_name"; status=1 ;;
    esac
done
if [ "$want_stripped" = stripped ] && ! "$objdump" -t "$file" | grep -q "no symbols"; then
    echo "$file is not stripped"
    status=1
fi
[ $status = 0 ] && echo "imports only Windows system DLLs${want_stripped:+, and is stripped}"
exit $status
