# The Debian package: `cmake --build <build dir> --target package` makes
# marrowfin_<version>_<arch>.deb in the build folder, from what `cmake --install` lays out,
# under /usr: the front in bin/, the subcommands in libexec/marrowfin/, the libraries and
# bundles in lib/, the launcher entry, icon, manual page and copyright under share/, and
# whatever else the folders install (the ticker service's user units in lib/systemd/user).
# Every program finds the others relative to itself, so the unpacked tree works anywhere.
#
# Included at the end of the top-level CMakeLists.txt, so its install rules run after every
# folder's (the manual page is installed once the programs it describes are).

# A sanitized build is for the tests alone: nothing of it is packaged.
if(MARROWFIN_SANITIZE)
    return()
endif()

set(MARROWFIN_PACKAGE_DIR ${PROJECT_SOURCE_DIR}/cmake/package)

# The manual page, from the built commands' own --help. Part of every build once help2man
# is here (the package target builds `all` first); without it the build goes on, and only
# making the package stops, saying what is missing.
find_program(MARROWFIN_HELP2MAN help2man)
find_program(MARROWFIN_GZIP gzip REQUIRED)

# Every subcommand program of the build tree (the targets that build into libexec/marrowfin),
# so the page is made again whenever one of them changes.
function(marrowfin_subcommand_targets out dir)
    set(found)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            get_target_property(output ${target} RUNTIME_OUTPUT_DIRECTORY)
            if(output STREQUAL MARROWFIN_LIBEXEC_DIR)
                list(APPEND found ${target})
            endif()
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        marrowfin_subcommand_targets(more ${subdir})
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

set(MARROWFIN_MAN_PAGE ${PROJECT_BINARY_DIR}/share/man/man1/marrowfin.1)
if(MARROWFIN_HELP2MAN)
    marrowfin_subcommand_targets(subcommands ${PROJECT_SOURCE_DIR})
    # The scripts among the subcommands (marrowfin-demo) are copied at configure time.
    file(GLOB subcommand_files ${MARROWFIN_LIBEXEC_DIR}/marrowfin-*)
    add_custom_command(OUTPUT ${MARROWFIN_MAN_PAGE} ${MARROWFIN_MAN_PAGE}.gz
        COMMAND ${CMAKE_COMMAND} -DFRONT=$<TARGET_FILE:marrowfin> -DHELP2MAN=${MARROWFIN_HELP2MAN}
            -DGZIP=${MARROWFIN_GZIP} -DOUTPUT=${MARROWFIN_MAN_PAGE}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
        DEPENDS marrowfin ${subcommands} ${subcommand_files} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
        COMMENT "Making the manual page marrowfin.1 from the commands' --help"
        VERBATIM)
    add_custom_target(marrowfin-man-page ALL DEPENDS ${MARROWFIN_MAN_PAGE}.gz)
    install(FILES ${MARROWFIN_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: no manual page, and no package (scripts/deps installs it)")
endif()

set(CPACK_PACKAGE_CONTACT "Marrowfin maintainers <maintainers@marrowfin.org>"
    CACHE STRING "The package's Maintainer field")

# The copyright file, and the changelog Debian asks of a native package: one entry for the
# version built, dated the day the build was configured (or SOURCE_DATE_EPOCH's, if set).
set(MARROWFIN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/marrowfin)
install(FILES ${MARROWFIN_PACKAGE_DIR}/copyright DESTINATION ${MARROWFIN_DOC_DIR})
string(TIMESTAMP MARROWFIN_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
set(MARROWFIN_CHANGELOG ${PROJECT_BINARY_DIR}/share/doc/marrowfin/changelog)
configure_file(${MARROWFIN_PACKAGE_DIR}/changelog.in ${MARROWFIN_CHANGELOG} @ONLY)
add_custom_command(OUTPUT ${MARROWFIN_CHANGELOG}.gz
    COMMAND ${MARROWFIN_GZIP} -9 -n -f -k ${MARROWFIN_CHANGELOG}
    DEPENDS ${MARROWFIN_CHANGELOG}
    VERBATIM)
add_custom_target(marrowfin-changelog ALL DEPENDS ${MARROWFIN_CHANGELOG}.gz)
install(FILES ${MARROWFIN_CHANGELOG}.gz DESTINATION ${MARROWFIN_DOC_DIR})
# What lintian is told to accept, with the reasons, in the file itself.
install(FILES ${MARROWFIN_PACKAGE_DIR}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME marrowfin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marrowfin)
set(CPACK_PACKAGE_VENDOR "Marrowfin")
set(CPACK_PACKAGE_HOMEPAGE_URL "http://marrowfin.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BTC price-ticker widget with desktop and status-bar hosts")
# The long description, below the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Marrowfin shows the current BTC exchange rate (last price, high, low,
24-hour volume, average) in one of sixteen fiat currencies, with a refresh
button. It is a phone widget and its preference pane, run on Linux by host
programs: a desktop window (marrowfin panel), a status-bar feed for waybar,
i3bar or i3blocks (marrowfin bar) and a terminal host (marrowfin widget). A
local market-data service (marrowfin ticker-service) serves the figures from a
simulated market or from today's exchanges.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The platform and drawing libraries are this package's own: dpkg-shlibdeps finds them in the
# build tree, and the package says it provides them (shlibs) and has the loader's cache
# refreshed when they come or go (the ldconfig trigger; CPack's own postinst and postrm also
# run ldconfig, which is harmless).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${MARROWFIN_LIB_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${MARROWFIN_PACKAGE_DIR}/triggers)
# The window draws text in Liberation Sans, which nothing links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
# The live market fetches over HTTPS, verified against the system's certificates.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so install-time code (the launcher entry's Exec line) sees the
# final prefix /usr rather than CPack's staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack reads this file before it makes the package. Without the manual page there is none.
# The plug-ins are shared objects with no soname, as loadable modules are: CPack's notice that
# it leaves them out of the shlibs file is no news.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/MarrowfinCPackChecks.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(CMAKE_SUPPRESS_DEVELOPER_WARNINGS ON)\n")
if(NOT MARROWFIN_HELP2MAN)
    file(APPEND ${CPACK_PROJECT_CONFIG_FILE}
        "message(FATAL_ERROR \"The package needs its manual page, which help2man makes: \"\n"
        "    \"install help2man (scripts/deps does) and configure the build again.\")\n")
endif()
include(CPack)
