# The same commit gives the same archive, byte for byte, wherever it is
# built: the checkout is copied to two folders at different depths, each
# copy builds the archive as `make package` does, and the two archives and
# the one of this build must be one and the same. Arguments:
#   SOURCE    the checkout
#   ARCHIVE   this build's archive
#   WORK      a scratch folder for the two copies
#   JOBS      parallel build jobs

get_filename_component(name ${ARCHIVE} NAME)
file(REMOVE_RECURSE ${WORK})
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${SOURCE}")

function(build_copy folder)
    # Everything but build trees, the dist folder and the repository.
    file(COPY ${SOURCE}/ DESTINATION ${folder}
        REGEX "^${source_pattern}/(build|dist|\\.git)$" EXCLUDE)
    execute_process(COMMAND ${CMAKE_COMMAND} --preset release
        WORKING_DIRECTORY ${folder}
        OUTPUT_QUIET
        COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_COMMAND} --build --preset release -j ${JOBS} --target release_archive
        WORKING_DIRECTORY ${folder}
        OUTPUT_QUIET
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(first ${WORK}/a)
set(second ${WORK}/elsewhere/deeper/checkout-b)
build_copy(${first})
build_copy(${second})

file(SHA256 ${ARCHIVE} here)
file(SHA256 ${first}/build/release/${name} one)
file(SHA256 ${second}/build/release/${name} other)
message("${here}  this build\n${one}  ${first}\n${other}  ${second}")
if(NOT one STREQUAL other OR NOT one STREQUAL here)
    message(FATAL_ERROR "The archives differ; the copies stay in ${WORK} for a look.")
endif()
file(REMOVE_RECURSE ${WORK})
