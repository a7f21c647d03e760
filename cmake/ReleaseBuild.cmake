# How the shipped DLL is compiled and linked: the same bytes from the same
# commit wherever it is built, and no more code than it runs.
#
# Included before any target is made (the source-path mapping reaches every
# target); brindlewick_release_build() then sets up the plugin's two targets.

# __FILE__ and the log's source locations name files relative to the
# checkout ("src/main.cpp"), so the builder's own folders never reach a
# player's log, a fatal report or the DLL's bytes. windres takes no such flag.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>)

# The plugin's objects carry link-time-optimisation code beside their
# ordinary code. The DLL links the former; the test programs, the benchmarks
# and the stand-in game link the latter, which is as quick as without it
# (without -fno-lto GCC would optimise every one of them at link time too).
string(APPEND CMAKE_EXE_LINKER_FLAGS_RELEASE " -fno-lto")

# PLUGIN: the DLL; the rest: the static libraries of the plugin's code.
#
# Size, in a static DLL: the linker keeps every function of each archive
# member it pulls in (MinGW's linker script keeps all unwind tables, and they
# point at every function), so what counts is which members of the C++
# run-time library get pulled at all. One reference to std::locale brings
# all of its facets, about 800 KB; std::filesystem::path, the file streams
# and fmt's and toml++'s locale use each make one. The sources avoid them,
# and -fno-devirtualize keeps GCC from carrying the virtual functions of
# unused classes (toml++'s reader of std::istream) into the link-time code,
# whose references the linker resolves before it optimises them away.
function(brindlewick_release_build plugin)
    # The build type's optimisation level (-O3) throughout: -O2 would save
    # 45 KB more but cost the warning about 4% of its time. One section per
    # function and object lets the linker drop the plugin's own dead code.
    set(_lean $<$<CONFIG:Release>:-flto=auto -ffat-lto-objects -ffunction-sections -fdata-sections -fno-devirtualize>)
    foreach(_target ${plugin} ${ARGN})
        target_compile_options(${_target} PRIVATE ${_lean})
    endforeach()
    # --no-insert-timestamp: no link time in the COFF header or in the
    # export directory.
    target_link_options(${plugin} PRIVATE
        -Wl,--no-insert-timestamp
        $<$<CONFIG:Release>:-flto=auto -Wl,--gc-sections>)
endfunction()
