#pragma once
// One value of an ini file written by Qt's settings class, as Mod
// Organizer 2 writes ModOrganizer.ini, read back as Qt reads it.

#include <string>
#include <string_view>

namespace Checker::details
{
    // The value after "key=", as it stands in the file. Qt's quotes and
    // backslash escapes are undone: \a \b \f \n \r \t \v \" \' \? \\, octal
    // ones such as \0, and \x with every hex digit that follows it (so Qt
    // escapes a hex digit that follows such an escape, too). A value
    // written as @ByteArray(...) gives its bytes, each escape one byte; any
    // other value is text, each escape one UTF-16 unit, and gives its
    // UTF-8 form. Bytes in the file outside the escapes are read as UTF-8.
    [[nodiscard]] std::string QtValue(std::string_view written);

    // `bytes` read as UTF-8, as Qt reads the byte arrays that Mod Organizer 2
    // keeps its folders in: a byte that is no part of a character becomes U+FFFD.
    [[nodiscard]] std::string Utf8Read(std::string_view bytes);
}
