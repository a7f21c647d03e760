# The release archive, the one file a player downloads. Its top level is the
# game's Data folder, as mod managers expect: the plugin, the files in
# package/ (settings, translations, the .esl that makes the game load the
# translations) and nothing else.
#
#   release_archive   build/<preset>/Brindlewick-<version>.zip, built with everything
#   dist              copies it to dist/ (make package)
#
# More files: brindlewick_archive_file(<path in the archive> <file> [DEPENDS <target>...]),
# from any folder, before the end of configuration. A target named
# brindlewick-check (the checker) ships as SKSE/Plugins/brindlewick-check.exe
# without being asked.

find_program(BRINDLEWICK_ZIP zip)
if(NOT BRINDLEWICK_ZIP)
    message(FATAL_ERROR "zip not found; run 'make' to install the packages")
endif()

set(BRINDLEWICK_ARCHIVE_NAME
    Brindlewick-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.zip)
set(BRINDLEWICK_ARCHIVE ${CMAKE_BINARY_DIR}/${BRINDLEWICK_ARCHIVE_NAME})

function(brindlewick_archive_file path file)
    cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
    set_property(GLOBAL APPEND PROPERTY BRINDLEWICK_ARCHIVE_ENTRIES "${path}=${file}")
    set_property(GLOBAL APPEND PROPERTY BRINDLEWICK_ARCHIVE_DEPENDS ${file} ${A_DEPENDS})
endfunction()

brindlewick_archive_file(SKSE/Plugins/Brindlewick.dll $<TARGET_FILE:Brindlewick> DEPENDS Brindlewick)
file(GLOB_RECURSE _player_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/package
    ${PROJECT_SOURCE_DIR}/package/*)
foreach(_file ${_player_files})
    brindlewick_archive_file(${_file} ${PROJECT_SOURCE_DIR}/package/${_file})
endforeach()

# Once every folder has been read, so that files added anywhere are in.
function(_brindlewick_define_archive)
    if(TARGET brindlewick-check)
        brindlewick_archive_file(SKSE/Plugins/brindlewick-check.exe $<TARGET_FILE:brindlewick-check>
            DEPENDS brindlewick-check)
    endif()
    get_property(_entries GLOBAL PROPERTY BRINDLEWICK_ARCHIVE_ENTRIES)
    get_property(_depends GLOBAL PROPERTY BRINDLEWICK_ARCHIVE_DEPENDS)
    string(REPLACE ";" "|" _entries "${_entries}")
    add_custom_command(OUTPUT ${BRINDLEWICK_ARCHIVE}
        COMMAND ${CMAKE_COMMAND}
            -DARCHIVE=${BRINDLEWICK_ARCHIVE}
            -DSTAGE=${CMAKE_BINARY_DIR}/archive
            -DENTRIES=${_entries}
            -DZIP=${BRINDLEWICK_ZIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/MakeArchive.cmake
        DEPENDS ${_depends} ${PROJECT_SOURCE_DIR}/cmake/MakeArchive.cmake
        COMMENT "Packing ${BRINDLEWICK_ARCHIVE_NAME}"
        VERBATIM)
    add_custom_target(release_archive ALL DEPENDS ${BRINDLEWICK_ARCHIVE})
    add_custom_target(dist
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_SOURCE_DIR}/dist
        COMMAND ${CMAKE_COMMAND} -E copy ${BRINDLEWICK_ARCHIVE} ${PROJECT_SOURCE_DIR}/dist/
        COMMAND ${CMAKE_COMMAND} -E echo "dist/${BRINDLEWICK_ARCHIVE_NAME}"
        DEPENDS release_archive
        VERBATIM)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _brindlewick_define_archive)
