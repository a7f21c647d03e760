# The native build's two forms. With BRINDLEWICK_FUZZ (the "fuzz" preset,
# clang 14) everything is built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the code under test with libFuzzer's
# coverage instrumentation; the fuzz targets link libFuzzer's driver. Without
# it (the "native" preset) the targets get a small driver of their own that
# runs each file it is given once, to replay a corpus or a finding with any
# compiler.

option(BRINDLEWICK_FUZZ "Build with libFuzzer and the sanitizers (clang)" OFF)

if(BRINDLEWICK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "The fuzz build needs clang (the \"fuzz\" preset uses clang++-14); found ${CMAKE_CXX_COMPILER_ID}")
    endif()
    # Undefined behaviour aborts like a crash, so that libFuzzer counts it.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()
