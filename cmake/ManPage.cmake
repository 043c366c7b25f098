# The manual page marrowfin.1, made from the commands' own --help: help2man on the front, with
# each subcommand's --help added as a section of its own. The subcommands are those the
# front's --help lists, so a new one needs no change here.
#
#   cmake -DFRONT=<bin/marrowfin> -DHELP2MAN=<help2man> -DGZIP=<gzip> -DOUTPUT=<dir>/marrowfin.1
#         -P ManPage.cmake
#
# Writes OUTPUT and OUTPUT.gz (compressed as Debian wants it: most, without name or time).
foreach(var FRONT HELP2MAN GZIP OUTPUT)
    if(NOT ${var})
        message(FATAL_ERROR "ManPage.cmake: ${var} is not set")
    endif()
endforeach()

# The help texts name the device root's default as it comes out for the user who runs them;
# the page is for every user, so it reads "~" for home. No desktop is reached.
set(environment ${CMAKE_COMMAND} -E env "HOME=~" --unset=XDG_DATA_HOME
    --unset=MARROWFIN_DEVICE_ROOT --unset=DISPLAY --unset=WAYLAND_DISPLAY)

function(help_of out)
    execute_process(COMMAND ${environment} ${FRONT} ${ARGN} --help
        OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE failed)
    if(failed)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "ManPage.cmake: `marrowfin ${command} --help` failed (${failed}): ${error}")
    endif()
    string(STRIP "${text}" text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Plain text as roff: a backslash is \e, and a line that starts with a period or an
# apostrophe would be a request, so it is guarded by \&.
function(roff_text out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(front_help)
# The front's list: "commands:" then one "  name  summary" line each.
string(REGEX MATCH "\ncommands:\n.*" listed "${front_help}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${listed}")
if(NOT names)
    message(FATAL_ERROR "ManPage.cmake: `marrowfin --help` lists no commands:\n${front_help}")
endif()

get_filename_component(dir "${OUTPUT}" DIRECTORY)
set(include_file "${OUTPUT}.h2m")
set(include "")
foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    help_of(help ${name})
    roff_text(help "${help}")
    string(TOUPPER "marrowfin ${name}" section)
    string(APPEND include "[${section}]\n.nf\n${help}\n.fi\n\n")
endforeach()
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${include_file}" "${include}")

execute_process(COMMAND ${environment} ${HELP2MAN} --no-info --section 1
        --name "a BTC price-ticker widget, its hosts and a local market-data service"
        --include "${include_file}" --output "${OUTPUT}" ${FRONT}
    ERROR_VARIABLE error RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "ManPage.cmake: help2man failed (${failed}): ${error}")
endif()

execute_process(COMMAND ${GZIP} -9 -n -c "${OUTPUT}"
    OUTPUT_FILE "${OUTPUT}.gz" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "ManPage.cmake: gzip failed (${failed})")
endif()
