# The same commit gives the same archive, byte for byte, wherever it is
# built: the checkout is copied to a folder deeper than this build's and
# named with a space and a letter outside ASCII, the copy builds the archive
# as `make package` does, and its archive must be this build's, byte for
# byte, and pass the archive's checks where it lies. One step per run, each
# a test of its own, so that each reports as it ends. Arguments:
#   STEP      copy: copies the checkout and configures the copy;
#             checker, archive: builds the checker, then the plugin and the
#             archive, there: the checker's link-time optimisation runs on
#             one core, the plugin's on all, so the checker goes first
#             while the other tests still use the other cores;
#             compare: compares the archives, checks the copy's;
#             remove: removes the copy, unless the last comparison did not
#             pass (or did not run): then it stays for a look
#   SOURCE    the checkout
#   ARCHIVE   this build's archive
#   WORK      a scratch folder for the copy
# and BRINDLEWICK_JOBS in the environment: parallel build jobs (4).

set(copy_folder "${WORK}/elsewhere/Mod projects ü/deeper/checkout")
# Written when the archives have compared the same.
set(same_marker "${WORK}/same")
set(built ${copy_folder}/build/release)
get_filename_component(name ${ARCHIVE} NAME)
set(jobs 4)
if(DEFINED ENV{BRINDLEWICK_JOBS})
    set(jobs $ENV{BRINDLEWICK_JOBS})
endif()

function(build_in_copy target)
    execute_process(COMMAND ${CMAKE_COMMAND} --build --preset release -j ${jobs} --target ${target}
        WORKING_DIRECTORY ${copy_folder}
        OUTPUT_QUIET
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(STEP STREQUAL "copy")
    file(REMOVE_RECURSE ${WORK})
    string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_pattern "${SOURCE}")
    # Everything but build trees, the dist folder and the repository.
    file(COPY ${SOURCE}/ DESTINATION ${copy_folder}
        REGEX "^${source_pattern}/(build|dist|\\.git)$" EXCLUDE)
    execute_process(COMMAND ${CMAKE_COMMAND} --preset release -DBUILD_TESTING=OFF
        WORKING_DIRECTORY ${copy_folder}
        OUTPUT_QUIET
        COMMAND_ERROR_IS_FATAL ANY)
elseif(STEP STREQUAL "checker")
    build_in_copy(brindlewick-check)
elseif(STEP STREQUAL "archive")
    build_in_copy(release_archive)
elseif(STEP STREQUAL "compare")
    file(REMOVE ${same_marker})
    file(SHA256 ${ARCHIVE} here)
    file(SHA256 ${built}/${name} there)
    message("${here}  this build\n${there}  ${copy_folder}")
    if(NOT here STREQUAL there)
        message(FATAL_ERROR "The archives differ; the copy stays in ${WORK} for a look.")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND}
            -DARCHIVE=${built}/${name}
            -DDLL=${built}/Brindlewick.dll
            -DCHECKER=${built}/brindlewick-check.exe
            -DPACKAGE=${copy_folder}/package
            -DWORK=${built}/unpacked
            -P ${CMAKE_CURRENT_LIST_DIR}/CheckArchive.cmake
        COMMAND_ERROR_IS_FATAL ANY)
    file(TOUCH ${same_marker})
elseif(STEP STREQUAL "remove")
    if(EXISTS ${same_marker})
        file(REMOVE_RECURSE ${WORK})
    elseif(EXISTS ${WORK})
        message("The copy stays in ${WORK} for a look.")
    endif()
else()
    message(FATAL_ERROR "STEP must be copy, checker, archive, compare or remove, not '${STEP}'")
endif()
