# Where the third-party headers come from. On Debian they sit in the Linux
# include tree, which the cross compiler must never see whole (glibc's headers
# would shadow MinGW's), so each library's own folder is linked into a folder
# of the build and only that folder is handed to the compiler.
#
# Elsewhere (a native MinGW-w64 toolchain on Windows, say) point
# BRINDLEWICK_HEADER_ROOT at a folder that holds fmt/, spdlog/, toml++/ and
# xbyak/, and GOOGLETEST_SOURCE_DIR at a GoogleTest source tree.

set(BRINDLEWICK_HEADER_ROOT /usr/include CACHE PATH
    "Folder holding the fmt, spdlog, toml++ and xbyak header folders")
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest source tree, built with the project")

# The DLL alone needs neither GoogleTest nor Wine: the test programs are built
# by default only where GoogleTest is installed ('make test' asks for them).
set(_have_googletest OFF)
if(EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    set(_have_googletest ON)
endif()
option(BUILD_TESTING "Build the test programs, the demo and the bench" ${_have_googletest})
if(BUILD_TESTING AND NOT _have_googletest)
    message(FATAL_ERROR "GoogleTest not found in ${GOOGLETEST_SOURCE_DIR}; run 'make test' to install the packages")
endif()

set(_deps_include ${CMAKE_BINARY_DIR}/deps/include)
file(MAKE_DIRECTORY ${_deps_include})
foreach(_lib fmt spdlog toml++ xbyak)
    if(NOT EXISTS ${BRINDLEWICK_HEADER_ROOT}/${_lib})
        message(FATAL_ERROR "${_lib} headers not found in ${BRINDLEWICK_HEADER_ROOT}; run 'make' to install the packages")
    endif()
    file(CREATE_LINK ${BRINDLEWICK_HEADER_ROOT}/${_lib} ${_deps_include}/${_lib} SYMBOLIC)
endforeach()

# fmt, spdlog and toml++ are used header-only; Xbyak is header-only anyway.
# fmt's locale-aware digit grouping and toml++'s reading of floats through a
# string stream would each link the C++ run-time library's locale and stream
# code into the DLL (most of its size); the plugin formats no grouped numbers,
# and std::from_chars reads floats without them.
#
# Nor does anything here format a floating-point number: fmt's code for them
# is left out, and include/NoFloatFormatting.h makes a float argument fail to
# compile. It holds for every program built here, the tests and the bench
# too, so that fmt is the same code in each of them.
#
# fmt is compiled, not header-only: src/FmtCompiled.cpp, one of the
# portable sources, defines its functions once. Header-only, every source
# file that formats compiled the whole of fmt again, which was most of the
# build's time.
#
# spdlog stays header-only (compiled, it would add 28 KB to the DLL), so it
# is included by one source file alone, src/SKSE/Logger.cpp: its pattern
# formatter's code is emitted into every object that includes its headers,
# 6 to 9 s of compile time each. The rest log through SKSE/Logger.h and
# choose where it goes through SKSE/LogSetup.h, in plain standard types.
add_library(brindlewick_deps INTERFACE)
target_include_directories(brindlewick_deps SYSTEM INTERFACE ${_deps_include})
target_compile_options(brindlewick_deps INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-include ${PROJECT_SOURCE_DIR}/include/NoFloatFormatting.h>)
target_compile_definitions(brindlewick_deps INTERFACE
    "FMT_STATIC_THOUSANDS_SEPARATOR=','"
    FMT_USE_FLOAT=0
    FMT_USE_DOUBLE=0
    FMT_USE_LONG_DOUBLE=0
    SPDLOG_FMT_EXTERNAL
    SPDLOG_WCHAR_FILENAMES
    TOML_EXCEPTIONS=1
    TOML_FLOAT_CHARCONV=1)

if(BUILD_TESTING)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # g++ 12 warns (-Wrestrict) that a string copy in GoogleTest's own
    # gtest.cc may overlap, deep in libstdc++'s inlined operator+ (GCC bug
    # 105329, a false positive). It is GoogleTest's code, not ours: only the
    # file that holds it is quieted, and only of that warning.
    set_source_files_properties(${GOOGLETEST_SOURCE_DIR}/googletest/src/gtest-all.cc
        DIRECTORY ${CMAKE_BINARY_DIR}/googletest/googletest
        PROPERTIES COMPILE_OPTIONS -Wno-restrict)
    # Like the test programs, checked, not timed.
    foreach(_gtest gtest gtest_main gmock gmock_main)
        target_compile_options(${_gtest} PRIVATE -O1)
    endforeach()
endif()
