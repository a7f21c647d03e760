# Runs the demo session; see CMakeLists.txt. Arguments: GAME_FOLDER, GAME,
# PLUGIN, PACKAGE, DOCUMENTS, EMULATOR (its list separators written as |).

string(REPLACE "|" ";" emulator "${EMULATOR}")
set(plugins ${GAME_FOLDER}/Data/SKSE/Plugins)
file(REMOVE_RECURSE ${GAME_FOLDER})
file(MAKE_DIRECTORY ${plugins})
file(COPY ${GAME} DESTINATION ${GAME_FOLDER})
file(COPY ${PLUGIN} DESTINATION ${plugins})
# The player's files as the archive ships them (the settings pick a random
# wording each time); the game writes its own address library.
file(COPY ${PACKAGE}/ DESTINATION ${GAME_FOLDER}/Data)

# One run of the game; prints the session in a player's words.
function(play title)
    message("\n== ${title} ==")
    execute_process(COMMAND ${emulator} SkyrimSE.exe ${ARGN} drop:quest store:letter drop:ordinary
        WORKING_DIRECTORY ${GAME_FOLDER}
        OUTPUT_VARIABLE output
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    string(REPLACE "\r" "" output "${output}")
    string(REPLACE "\n" ";" lines "${output}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^game: the player (drops|stores) (.*)$")
            message("The player ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}.")
        elseif(line MATCHES "^game: notification (\".*\") value (0x[0-9A-F]+) flag (0x[0-9A-F]+)$")
            message("  the game is handed ${CMAKE_MATCH_1} (value ${CMAKE_MATCH_2}, flag ${CMAKE_MATCH_3})")
        elseif(line MATCHES "^game: the player reads (.*)$")
            message("  the player reads   ${CMAKE_MATCH_1}")
        elseif(line MATCHES "^game: register")
            if(NOT line STREQUAL "game: registers preserved")
                message("  ${line}")
            endif()
        elseif(line MATCHES "^host: SKSEPlugin_Load")
            message("(${line})")
        endif()
    endforeach()
    if(NOT result EQUAL 0)
        message("The game ended with exit code ${result}.\n${output}${errors}")
    endif()
endfunction()

play("Without the plugin" --no-plugin)
play("With the plugin")

set(log "${DOCUMENTS}/My Games/Skyrim Special Edition/SKSE/Brindlewick.log")
message("\n== The plugin's log: ${log} ==")
if(EXISTS "${log}")
    file(READ "${log}" content)
    string(REPLACE "\r" "" content "${content}")
    message("${content}")
else()
    message("(no log file)")
endif()
