add_library(brindlewick_warnings INTERFACE)
target_compile_options(brindlewick_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
