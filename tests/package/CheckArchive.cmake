# The release archive as a player receives it. Arguments:
#   ARCHIVE   the archive the build wrote
#   DLL       the release build's plugin
#   CHECKER   the build's checker program, or empty when the build has none
#   PACKAGE   the package/ folder of the checkout
#   WORK      a scratch folder to unpack into

# The game's Data folder, exactly: no wrapper folder, no source files.
set(expected
    Brindlewick.esl
    Interface/Translations/Brindlewick_CHINESE.txt
    Interface/Translations/Brindlewick_CZECH.txt
    Interface/Translations/Brindlewick_ENGLISH.txt
    Interface/Translations/Brindlewick_FRENCH.txt
    Interface/Translations/Brindlewick_GERMAN.txt
    Interface/Translations/Brindlewick_ITALIAN.txt
    Interface/Translations/Brindlewick_JAPANESE.txt
    Interface/Translations/Brindlewick_POLISH.txt
    Interface/Translations/Brindlewick_RUSSIAN.txt
    Interface/Translations/Brindlewick_SPANISH.txt
    SKSE/Plugins/Brindlewick.dll
    SKSE/Plugins/Brindlewick.toml)
if(CHECKER)
    list(APPEND expected SKSE/Plugins/brindlewick-check.exe)
endif()

# cmake -E tar turns the archive's name into wide characters through the
# locale: with none set (a bare environment), a name with a letter outside
# ASCII cannot be opened, and it lists or unpacks nothing, with exit code 0.
set(tar ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${CMAKE_COMMAND} -E tar)
execute_process(COMMAND ${tar} tf ${ARCHIVE}
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR listing STREQUAL "")
    message(FATAL_ERROR "cannot read ${ARCHIVE}")
endif()
string(STRIP "${listing}" listing)
string(REPLACE "\n" ";" listing "${listing}")
# In sorted order too: the order is part of what makes two builds alike.
if(NOT listing STREQUAL expected)
    string(REPLACE ";" "\n  " listing "${listing}")
    string(REPLACE ";" "\n  " expected "${expected}")
    message(SEND_ERROR "The archive holds\n  ${listing}\ninstead of\n  ${expected}")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${tar} xf ${ARCHIVE} WORKING_DIRECTORY ${WORK} COMMAND_ERROR_IS_FATAL ANY)

# Every file as built or as checked in, byte for byte.
function(expect_same packed original)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${packed} ${original} RESULT_VARIABLE differs)
    if(differs)
        message(SEND_ERROR "${packed} in the archive differs from ${original}")
    endif()
endfunction()
expect_same(SKSE/Plugins/Brindlewick.dll ${DLL})
if(CHECKER)
    expect_same(SKSE/Plugins/brindlewick-check.exe ${CHECKER})
endif()
foreach(file IN LISTS expected)
    if(EXISTS ${PACKAGE}/${file})
        expect_same(${file} ${PACKAGE}/${file})
    endif()
endforeach()

# The .esl: one TES4 record and nothing else, all little-endian.
set(esl
    # The record header: the type; the size of the fields after the
    # header (18 + 18 bytes); flags master (0x1) and light (0x200); form
    # ID 0; two version-control words 0; internal version 44; 16 bits 0.
    54455334 24000000 01020000 00000000 0000 0000 2c00 0000
    # HEDR with 12 bytes: version 1.7 as a 32-bit float, 0 records, next
    # object ID 0x800.
    48454452 0c00 9a99d93f 00000000 00080000
    # CNAM with 12 bytes: the author "Brindlewick" and its NUL.
    434e414d 0c00 4272696e646c657769636b00)
string(REPLACE ";" "" esl "${esl}")
file(READ ${WORK}/Brindlewick.esl packed HEX)
if(NOT packed STREQUAL esl)
    message(SEND_ERROR "Brindlewick.esl holds\n  ${packed}\ninstead of\n  ${esl}")
endif()
