# The same commit gives the same archive, byte for byte, wherever it is
# built: the checkout is copied to a folder deeper than this build's and
# named with a space and a letter outside ASCII, the copy builds the archive
# as `make package` does, and its archive must be this build's, byte for
# byte, and pass the archive's checks where it lies. Arguments:
#   SOURCE    the checkout
#   ARCHIVE   this build's archive
#   WORK      a scratch folder for the copy
# and BRINDLEWICK_JOBS in the environment: parallel build jobs (4).

set(jobs 4)
if(DEFINED ENV{BRINDLEWICK_JOBS})
    set(jobs $ENV{BRINDLEWICK_JOBS})
endif()
get_filename_component(name ${ARCHIVE} NAME)
file(REMOVE_RECURSE ${WORK})
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${SOURCE}")

set(copy "${WORK}/elsewhere/Mod projects ü/deeper/checkout")
# Everything but build trees, the dist folder and the repository.
file(COPY ${SOURCE}/ DESTINATION ${copy}
    REGEX "^${source_pattern}/(build|dist|\\.git)$" EXCLUDE)
execute_process(COMMAND ${CMAKE_COMMAND} --preset release -DBUILD_TESTING=OFF
    WORKING_DIRECTORY ${copy}
    OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build --preset release -j ${jobs} --target release_archive
    WORKING_DIRECTORY ${copy}
    OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)

set(built ${copy}/build/release)
file(SHA256 ${ARCHIVE} here)
file(SHA256 ${built}/${name} there)
message("${here}  this build\n${there}  ${copy}")
if(NOT here STREQUAL there)
    message(FATAL_ERROR "The archives differ; the copy stays in ${WORK} for a look.")
endif()
execute_process(COMMAND ${CMAKE_COMMAND}
        -DARCHIVE=${built}/${name}
        -DDLL=${built}/Brindlewick.dll
        -DCHECKER=${built}/brindlewick-check.exe
        -DPACKAGE=${copy}/package
        -DWORK=${built}/unpacked
        -P ${CMAKE_CURRENT_LIST_DIR}/CheckArchive.cmake
    COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${WORK})
