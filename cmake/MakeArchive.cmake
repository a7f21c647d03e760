# Writes the release archive (see Package.cmake). Arguments:
#   ARCHIVE   the .zip to write
#   STAGE     a scratch folder, emptied first
#   ENTRIES   "path in the archive=file" pairs, separated by |
#   ZIP       the zip program
#
# The same files give the same bytes wherever, whenever and by whomever the
# archive is built: the entries in sorted order, each with the same fixed
# time and permissions, and neither folder entries (-D) nor the owner's ids
# and extra time fields that zip stores on Unix (-X).

# 2024-01-01 00:00:00 UTC. A zip entry holds its time as local time, so
# zip runs in UTC.
set(timestamp 1704067200)

string(REPLACE "|" ";" entries "${ENTRIES}")
file(REMOVE_RECURSE ${STAGE})
set(names)
foreach(entry IN LISTS entries)
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} name)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 file)
    get_filename_component(folder ${STAGE}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${file} ${STAGE}/${name})
    file(CHMOD ${STAGE}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND names ${name})
endforeach()
list(SORT names)

execute_process(COMMAND touch -d @${timestamp} ${names}
    WORKING_DIRECTORY ${STAGE}
    COMMAND_ERROR_IS_FATAL ANY)
# zip adds to an archive that exists: write a new one, then put it in place.
file(REMOVE ${ARCHIVE}.part)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP} -X -D -q -9 ${ARCHIVE}.part ${names}
    WORKING_DIRECTORY ${STAGE}
    COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${ARCHIVE}.part ${ARCHIVE})
