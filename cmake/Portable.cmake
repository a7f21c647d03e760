# The code that reads what the plugin does not control (the address library
# file, the settings file, the game's version text and section table, the
# source paths of the fatal report, the game records behind the warning's
# text, the player's load order, ini and translation files) includes no
# Windows header, so it builds for Linux too: once into the DLL, and once
# natively for the fuzz targets and the checker.
#
# brindlewick_portable holds that code plus the few calls beneath it that
# differ by platform: in the cross build the Windows fatal report, text
# conversion and Windows wrappers themselves, natively the stand-ins in
# src/native/.

set(BRINDLEWICK_PORTABLE_SOURCES
    ${PROJECT_SOURCE_DIR}/src/REL/BinaryFile.cpp
    ${PROJECT_SOURCE_DIR}/src/REL/BytePattern.cpp
    ${PROJECT_SOURCE_DIR}/src/REL/EntryOrder.cpp
    ${PROJECT_SOURCE_DIR}/src/REL/IdSearch.cpp
    ${PROJECT_SOURCE_DIR}/src/REL/ImagePlace.cpp
    ${PROJECT_SOURCE_DIR}/src/REL/LibraryFile.cpp
    ${PROJECT_SOURCE_DIR}/src/REL/LibraryFormat.cpp
    ${PROJECT_SOURCE_DIR}/src/REL/ModuleImage.cpp
    ${PROJECT_SOURCE_DIR}/src/REL/Version.cpp
    ${PROJECT_SOURCE_DIR}/src/Settings.cpp
    ${PROJECT_SOURCE_DIR}/src/SettingsGuard.cpp
    ${PROJECT_SOURCE_DIR}/src/SKSE/Logger.cpp
    ${PROJECT_SOURCE_DIR}/src/SourcePath.cpp
    ${PROJECT_SOURCE_DIR}/src/GameRecordFields.cpp
    ${PROJECT_SOURCE_DIR}/src/WarningText.cpp
    ${PROJECT_SOURCE_DIR}/src/MessageIndex.cpp
    ${PROJECT_SOURCE_DIR}/src/OwnWording.cpp
    ${PROJECT_SOURCE_DIR}/src/PlayerFiles.cpp
    ${PROJECT_SOURCE_DIR}/src/FmtCompiled.cpp)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(_fatal_report ${PROJECT_SOURCE_DIR}/src/FatalError.cpp)
    set(_platform_sources ${_fatal_report}
        ${PROJECT_SOURCE_DIR}/src/TextConversion.cpp
        ${PROJECT_SOURCE_DIR}/src/WinAPI.cpp)
else()
    set(_fatal_report ${PROJECT_SOURCE_DIR}/src/native/FatalError.cpp)
    file(GLOB _platform_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/native/*.cpp)
endif()
set(BRINDLEWICK_PLATFORM_SOURCES ${_platform_sources})
set(_beneath ${_platform_sources})
list(REMOVE_ITEM _beneath ${_fatal_report})

# All but the fatal report, compiled once: in the cross build the checker
# links the same objects with the report that raises instead
# (checker/CMakeLists.txt).
add_library(brindlewick_portable_code OBJECT ${BRINDLEWICK_PORTABLE_SOURCES} ${_beneath})
target_include_directories(brindlewick_portable_code PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(brindlewick_portable_code PUBLIC brindlewick_deps brindlewick_warnings)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    target_link_libraries(brindlewick_portable_code PUBLIC version ole32 shell32 uuid)
    target_compile_definitions(brindlewick_portable_code PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

add_library(brindlewick_portable STATIC ${_fatal_report})
target_link_libraries(brindlewick_portable PUBLIC brindlewick_portable_code)
