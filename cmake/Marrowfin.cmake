# Helpers shared by every folder of the project.

include(GoogleTest)

# Environment every test runs in: no proxy may divert loopback traffic.
set(MARROWFIN_TEST_ENV_MODS
    "http_proxy=unset:" "HTTP_PROXY=unset:" "https_proxy=unset:" "HTTPS_PROXY=unset:"
    "all_proxy=unset:" "ALL_PROXY=unset:" "no_proxy=unset:" "NO_PROXY=unset:"
    "DISPLAY=unset:" "WAYLAND_DISPLAY=unset:" "MARROWFIN_DEVICE_ROOT=unset:"
    # Nothing a test runs reaches the user's own market, configuration or log.
    "XDG_RUNTIME_DIR=set:${PROJECT_BINARY_DIR}/tests/user/runtime"
    "XDG_STATE_HOME=set:${PROJECT_BINARY_DIR}/tests/user/state"
    "XDG_CONFIG_HOME=set:${PROJECT_BINARY_DIR}/tests/user/config")
if(MARROWFIN_SANITIZE)
    list(APPEND MARROWFIN_TEST_ENV_MODS
        "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/lsan-text.supp")
endif()

# marrowfin_test(<name> [STANDALONE] SOURCES <files...> [LIBS <targets...>])
# One GoogleTest program; each of its cases becomes a CTest test. It links the platform and
# the test support unless STANDALONE (for code that stands apart from the platform).
function(marrowfin_test name)
    cmake_parse_arguments(ARG "STANDALONE" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(NOT ARG_STANDALONE)
        target_link_libraries(${name} PRIVATE MarrowfinTestingFace MarrowfinTestSupport)
        # The platform loads it on first use: a picture decoded, a property list written.
        add_dependencies(${name} MarrowfinCodecs)
    endif()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
    # The environment goes on each discovered test from a script of its own, run after the
    # discovery's: through PROPERTIES above, a list reaches each test as its first entry only.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
    file(WRITE ${script}
        "foreach(test IN LISTS ${name}_TESTS)\n"
        "    set_tests_properties(\"\${test}\" PROPERTIES\n"
        "        ENVIRONMENT_MODIFICATION \"${MARROWFIN_TEST_ENV_MODS}\")\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# marrowfin_bench(<name> SOURCES <files...> [LIBS <targets...>])
# One benchmark program, into bench/ of the build tree where bench/run finds it.
function(marrowfin_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE MarrowfinTestingFace ${ARG_LIBS})
    add_dependencies(${name} MarrowfinCodecs)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# marrowfin_no_undefined(<target>)
# A shared object that says at link time which symbols it lacks. Not in a sanitized build:
# there the sanitizers' runtime lives in the executable, so the object has open symbols.
function(marrowfin_no_undefined target)
    target_link_options(${target} PRIVATE $<$<NOT:$<BOOL:${MARROWFIN_SANITIZE}>>:-Wl,--no-undefined>)
endfunction()

# marrowfin_run_path(<target> <run path>)
# The same run path in the build tree and once installed. A run path that CMake rewrites at
# install is padded in the build tree, and its padding ends the list with an empty entry,
# which the loader reads as the working directory: a program started in a folder holding a
# libstdc++.so.6 would load it.
function(marrowfin_run_path target run_path)
    set_target_properties(${target} PROPERTIES
        BUILD_WITH_INSTALL_RPATH ON
        INSTALL_RPATH "${run_path}")
endfunction()

# marrowfin_compile_fail_test(<name> SOURCE <file> FACE <target>)
# A test that the compiler refuses each case of <file> and accepts the file without one
# (cmake/CompileFails.cmake says how the cases are written), compiled with the include
# directories that <target>, one of the platform's faces, gives the code that links it.
function(marrowfin_compile_fail_test name)
    cmake_parse_arguments(ARG "" "SOURCE;FACE" "" ${ARGN})
    # The face's directories and those of the faces it builds on (the property is transitive).
    set(includes "$<TARGET_PROPERTY:${ARG_FACE},INTERFACE_INCLUDE_DIRECTORIES>")
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND}
            -DCOMPILER=${CMAKE_CXX_COMPILER}
            -DSTANDARD=${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION}
            "-DINCLUDES=$<JOIN:${includes},|>"
            -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SOURCE}
            -P ${PROJECT_SOURCE_DIR}/cmake/CompileFails.cmake)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# marrowfin_bundle(<target> BUNDLE <Name.bundle> OUTPUT <executable name> SOURCES <...> RESOURCES <...>)
# A plug-in: a loadable module inside a bundle folder of the build tree, with its resources beside it.
function(marrowfin_bundle target)
    cmake_parse_arguments(ARG "" "BUNDLE;OUTPUT" "SOURCES;RESOURCES" ${ARGN})
    set(dir ${MARROWFIN_BUNDLE_DIR}/${ARG_BUNDLE})
    add_library(${target} MODULE ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE MarrowfinPublicFace)
    marrowfin_no_undefined(${target})
    # The platform library is loaded before any bundle; this run path (lib/, from
    # lib/marrowfin/bundles/<Name>.bundle/) only lets tools such as ldd and dpkg-shlibdeps
    # find it. The same in the build tree and installed, so it is never padded.
    marrowfin_run_path(${target} "$ORIGIN/../../..")
    set_target_properties(${target} PROPERTIES
        PREFIX "" SUFFIX "" OUTPUT_NAME ${ARG_OUTPUT}
        LIBRARY_OUTPUT_DIRECTORY ${dir}
        CXX_VISIBILITY_PRESET default)
    # Resources are copied whenever they change, not only when the executable is relinked.
    set(copied)
    foreach(res IN LISTS ARG_RESOURCES)
        get_filename_component(res_name ${res} NAME)
        add_custom_command(OUTPUT ${dir}/${res_name}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/${res} ${dir}/${res_name}
            DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${res}
            VERBATIM)
        list(APPEND copied ${dir}/${res_name})
    endforeach()
    add_custom_target(${target}Resources ALL DEPENDS ${copied})
    add_dependencies(${target} ${target}Resources)
    # The executable as a target, so `cmake --install --strip` (and the package) strip it.
    # Into lib/marrowfin, the program's own folder, whatever the libraries' folder is
    # (lib/<multiarch> with --prefix /usr on Debian): `marrowfin install` looks there.
    set(installed lib/marrowfin/bundles/${ARG_BUNDLE})
    install(TARGETS ${target} LIBRARY DESTINATION ${installed})
    install(FILES ${copied} DESTINATION ${installed})
endfunction()

# marrowfin_libcurl_libraries(<out> <name>...)
# The libraries among <name>s (file names without version and ".so": libcrypto, libldap) that
# libcurl loads here, as full paths in the order given; none when they cannot be found out.
function(marrowfin_libcurl_libraries out)
    set(found)
    list(FILTER CURL_LINK_LIBRARIES INCLUDE REGEX "libcurl")
    if(CURL_LINK_LIBRARIES AND NOT CMAKE_CROSSCOMPILING)
        list(GET CURL_LINK_LIBRARIES 0 libcurl)
        execute_process(COMMAND ldd ${libcurl}
            OUTPUT_VARIABLE loaded ERROR_QUIET RESULT_VARIABLE failed)
        if(NOT failed)
            foreach(name IN LISTS ARGN)
                if(loaded MATCHES "[\t ]${name}[-.0-9]*\\.so[^ ]* => ([^ ]+) ")
                    list(APPEND found ${CMAKE_MATCH_1})
                endif()
            endforeach()
        endif()
    endif()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# marrowfin_libexec(<target> SOURCES <...> [LIBS <...>] [LIBCURL_LOOKUPS_FIRST])
# A subcommand behind the `marrowfin` front.
#
# LIBCURL_LOOKUPS_FIRST, for a subcommand that starts with the network loaded and whose start
# counts: the loader looks each symbol up along the load order (the program, the libraries it
# names, then theirs), and libcurl's TLS, crypto and directory libraries come late in that
# order yet resolve most of the symbols looked up at start, OpenSSL alone thousands of its own.
# Named first by the program, each of those lookups ends after a few libraries instead of
# passing every one before them: a third of the start's work. Only those libcurl loads here
# are named, so no other libcurl build makes the program load a library it would not have.
function(marrowfin_libexec target)
    cmake_parse_arguments(ARG "LIBCURL_LOOKUPS_FIRST" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    if(ARG_LIBCURL_LOOKUPS_FIRST AND NOT MARROWFIN_SANITIZE)
        marrowfin_libcurl_libraries(first libcrypto libgnutls libnettle libunistring libldap)
        if(first)
            target_link_libraries(${target} PRIVATE
                "-Wl,--push-state,--no-as-needed" ${first} "-Wl,--pop-state")
        endif()
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    # The platform's codecs module, which it loads on first use.
    add_dependencies(${target} MarrowfinCodecs)
    set(run_path "$ORIGIN/../../lib")
    if(NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib")
        string(APPEND run_path ":$ORIGIN/../../${CMAKE_INSTALL_LIBDIR}")
    endif()
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MARROWFIN_LIBEXEC_DIR})
    marrowfin_run_path(${target} "${run_path}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/marrowfin)
endfunction()
