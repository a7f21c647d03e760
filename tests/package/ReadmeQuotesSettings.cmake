# The README shows the whole settings file as it ships: it must be the file
# in package/, line for line, or players read notes the file does not hold.
#   cmake -DREADME=... -DSETTINGS=... -P ReadmeQuotesSettings.cmake
file(READ ${README} readme)
file(READ ${SETTINGS} settings)
string(FIND "${readme}" "```toml\n${settings}```" at)
if(at EQUAL -1)
    message(FATAL_ERROR "README.md does not show ${SETTINGS} whole, as it ships, in its ```toml block: copy the file in")
endif()
