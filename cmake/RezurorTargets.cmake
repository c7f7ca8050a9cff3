# Helpers that give every target of ours the same standard, warnings and layout.

set(REZUROR_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

# Unity builds: a target's sources are compiled a batch at a time as one unit, so that the
# toolkit's headers are read once a batch instead of once a file. A file that cannot share a
# unit (it defines a macro or a file-local name another file also uses) would be marked
# SKIP_UNITY_BUILD_INCLUSION; prefer distinct names.
option(REZUROR_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(REZUROR_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unit in a unity build")

function(rezuror_batch_sources target)
    if(REZUROR_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${REZUROR_UNITY_BATCH_SIZE})
        # GCC warns of a class with a member of a file-local type when the class is not in the
        # main file, taking the other file for a header; in a unit every source is such a file.
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
endfunction()

# rezuror_add_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose headers are included as "<folder>/<Header>.h" from src/.
function(rezuror_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_compile_options(${name} PRIVATE ${REZUROR_WARNING_FLAGS})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    rezuror_batch_sources(${name})
endfunction()

# rezuror_without_sanitizers(<target>): a library whose own code the sanitizer pass does not
# look at (the dictation controller orchestrates what the instrumented libraries do; the
# faults that pass is for live in the parsers, stores, audio, network peers and widgets) keeps
# the plain tree's flags in the sanitizer tree. Its objects are then the plain build's, taken
# from the compiler cache, instead of a second compilation, the longest of that tree.
function(rezuror_without_sanitizers target)
    if(NOT REZUROR_SANITIZER_COMPILE_OPTIONS)
        return()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options)
        list(REMOVE_ITEM options ${REZUROR_SANITIZER_COMPILE_OPTIONS})
        set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
endfunction()

# rezuror_lock_cost(<out> <locks...>): the COST that CTest orders a locked test by. The
# tests that take the display's focus run one after another and together take longer than
# everything else, so they are started first and the rest runs beside that chain; without
# it a fresh checkout (no timings from an earlier run) starts the chain only once the tests
# defined before it are done. The other locks' chains are shorter and come next.
function(rezuror_lock_cost out)
    if("x11-focus" IN_LIST ARGN)
        set(${out} 1000 PARENT_SCOPE)
    elseif(ARGN)
        set(${out} 100 PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

# rezuror_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [RESOURCE_LOCK ...]
#                  [ENVIRONMENT ...] [TIMEOUT seconds] [ISOLATED_SUITES ...] [WHOLE_DESKTOP]
#                  [CASE_BY_CASE])
# One GoogleTest executable whose cases CTest finds when it runs (so listing happens inside
# the test services' environment); see rezuror_discover_tests.
function(rezuror_add_test name)
    cmake_parse_arguments(ARG "WHOLE_DESKTOP;CASE_BY_CASE" "TIMEOUT"
        "SOURCES;LIBS;LABELS;RESOURCE_LOCK;ENVIRONMENT;ISOLATED_SUITES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${REZUROR_WARNING_FLAGS})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE rezuror_test_main ${ARG_LIBS})
    rezuror_batch_sources(${name})
    set(_timeout)
    if(ARG_TIMEOUT)
        set(_timeout TIMEOUT ${ARG_TIMEOUT})
    endif()
    set(_whole_desktop)
    if(ARG_WHOLE_DESKTOP)
        set(_whole_desktop WHOLE_DESKTOP)
    endif()
    set(_case_by_case)
    if(ARG_CASE_BY_CASE)
        set(_case_by_case CASE_BY_CASE)
    endif()
    rezuror_discover_tests(${name} ${_timeout} ${_whole_desktop} ${_case_by_case}
        LABELS ${ARG_LABELS}
        RESOURCE_LOCK ${ARG_RESOURCE_LOCK}
        ENVIRONMENT ${ARG_ENVIRONMENT}
        ISOLATED_SUITES ${ARG_ISOLATED_SUITES})
endfunction()

# rezuror_discover_tests(<target> [TIMEOUT seconds] [LABELS ...] [RESOURCE_LOCK ...]
#                        [ENVIRONMENT ...] [RUN_SERIAL] [CASE_BY_CASE] [ISOLATED_SUITES ...]
#                        [WHOLE_DESKTOP])
# Registers the cases of a GoogleTest executable with CTest, listed when CTest runs. By
# default each case is one CTest test "<target>.<Suite>.<Case>" in a process of its own, so
# that `ctest -R` picks single cases. With REZUROR_TESTS_BY_SUITE=1 in CTest's environment
# (scripts/test sets it) each test suite is one CTest test "<target>.<Suite>" that runs its
# cases in one process, each case still bounded by TIMEOUT (the test main's watchdog names a
# case that overruns), which spares thousands of process and toolkit start-ups. Suites whose
# cases need a fresh process each (they change process-wide state that a later case would
# see) are named in ISOLATED_SUITES; CASE_BY_CASE keeps every case of the target in a process
# of its own, as for end-to-end cases that take the whole desktop.
#
# WHOLE_DESKTOP: the tests take the whole desktop (its focus, microphone and keyring), named by
# RESOURCE_LOCK. When scripts/test runs several private desktops (REZUROR_TEST_DESKTOPS in
# CTest's environment, with a resource file naming them), each such test asks CTest for one
# of them instead of taking the locks, and tests of this kind run side by side, one per
# desktop; the test main moves the process onto the desktop it was given.
set(REZUROR_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RezurorTestSuites.cmake")
function(rezuror_discover_tests target)
    cmake_parse_arguments(ARG "RUN_SERIAL;CASE_BY_CASE;WHOLE_DESKTOP" "TIMEOUT"
        "LABELS;RESOURCE_LOCK;ENVIRONMENT;ISOLATED_SUITES" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    # The engine's OpenMP threads wait passively, as in the program, which sets this for
    # itself before its runtime starts: spinning waits stall whisper on a busy machine.
    list(APPEND ARG_ENVIRONMENT "OMP_WAIT_POLICY=passive")

    set(_props TIMEOUT ${ARG_TIMEOUT})
    if(ARG_RUN_SERIAL)
        list(APPEND _props RUN_SERIAL TRUE)
    endif()
    # The list-valued properties are set after the listing: the listing flattens its
    # properties into one list, which would keep only the first item of each.
    set(_list_props "")
    if(ARG_LABELS)
        string(APPEND _list_props " LABELS [==[${ARG_LABELS}]==]")
    endif()
    # Decided when CTest reads the tests, from its environment: the variables are set by the
    # lines that open the generated file, and read where the suites' or cases' properties are.
    set(_desktop_choice "")
    if(ARG_WHOLE_DESKTOP)
        rezuror_lock_cost(_cost ${ARG_RESOURCE_LOCK})
        string(APPEND _list_props " RESOURCE_LOCK \"\${_rezuror_desktop_locks}\""
            " RESOURCE_GROUPS \"\${_rezuror_desktop_groups}\" COST ${_cost}")
        string(CONCAT _desktop_choice
            "if(\"\$ENV{REZUROR_TEST_DESKTOPS}\" MATCHES \"^[1-9][0-9]*\$\")\n"
            "  set(_rezuror_desktop_locks \"\")\n"
            "  set(_rezuror_desktop_groups \"desktop:1\")\n"
            "else()\n"
            "  set(_rezuror_desktop_locks [==[${ARG_RESOURCE_LOCK}]==])\n"
            "  set(_rezuror_desktop_groups \"\")\n"
            "endif()\n")
    elseif(ARG_RESOURCE_LOCK)
        rezuror_lock_cost(_cost ${ARG_RESOURCE_LOCK})
        string(APPEND _list_props " RESOURCE_LOCK [==[${ARG_RESOURCE_LOCK}]==] COST ${_cost}")
    endif()

    set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set(_exe "$<TARGET_FILE:${target}>")
    set(_case_file "${_base}_cases.cmake")
    set(_suite_file "${_base}_suites.cmake")
    if(ARG_CASE_BY_CASE OR ARG_RUN_SERIAL)
        set(_by_suite "FALSE")
    else()
        set(_by_suite "\"\$ENV{REZUROR_TESTS_BY_SUITE}\" STREQUAL \"1\"")
    endif()
    string(CONCAT _content
        "${_desktop_choice}"
        "if(NOT EXISTS [==[${_exe}]==])\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "elseif(${_by_suite})\n"
        "  if(NOT EXISTS [==[${_suite_file}]==] OR\n"
        "     NOT [==[${_suite_file}]==] IS_NEWER_THAN [==[${_exe}]==] OR\n"
        "     NOT [==[${_suite_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
        "    set(TEST_EXECUTABLE [==[${_exe}]==])\n"
        "    set(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
        "    set(TEST_PREFIX [==[${target}.]==])\n"
        "    set(CTEST_FILE [==[${_suite_file}]==])\n"
        "    set(TEST_DISCOVERY_TIMEOUT 60)\n"
        "    set(CASE_TIMEOUT ${ARG_TIMEOUT})\n"
        "    set(ISOLATED_SUITES [==[${ARG_ISOLATED_SUITES}]==])\n"
        "    set(TEST_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
        "    set(TEST_LIST_PROPERTIES [===[${_list_props}]===])\n"
        "    include([==[${REZUROR_TEST_SUITES_SCRIPT}]==])\n"
        "    rezuror_write_suite_tests()\n"
        "  endif()\n"
        "  include([==[${_suite_file}]==])\n"
        "else()\n"
        "  if(NOT EXISTS [==[${_case_file}]==] OR\n"
        "     NOT [==[${_case_file}]==] IS_NEWER_THAN [==[${_exe}]==] OR\n"
        "     NOT [==[${_case_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
        "    include([==[${_GOOGLETEST_DISCOVER_TESTS_SCRIPT}]==])\n"
        "    gtest_discover_tests_impl(\n"
        "      TEST_EXECUTABLE [==[${_exe}]==]\n"
        "      TEST_EXECUTOR [==[]==]\n"
        "      TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
        "      TEST_EXTRA_ARGS [==[]==]\n"
        "      TEST_PROPERTIES [==[${_props}]==]\n"
        "      TEST_PREFIX [==[${target}.]==]\n"
        "      TEST_SUFFIX [==[]==]\n"
        "      TEST_FILTER [==[]==]\n"
        "      NO_PRETTY_TYPES [==[FALSE]==]\n"
        "      NO_PRETTY_VALUES [==[FALSE]==]\n"
        "      TEST_LIST [==[${target}_TESTS]==]\n"
        "      CTEST_FILE [==[${_case_file}]==]\n"
        "      TEST_DISCOVERY_TIMEOUT [==[60]==]\n"
        "      TEST_XML_OUTPUT_DIR [==[]==]\n"
        "    )\n"
        "  endif()\n"
        "  include([==[${_case_file}]==])\n"
        "  foreach(_rezuror_test IN LISTS ${target}_TESTS)\n"
        "    set_tests_properties(\"\${_rezuror_test}\" PROPERTIES\n"
        "      ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]${_list_props})\n"
        "  endforeach()\n"
        "endif()\n")
    file(GENERATE OUTPUT "${_base}_include.cmake" CONTENT "${_content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_include.cmake")
endfunction()

# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt,
# so a new subsystem folder needs no edit of its parent.
function(rezuror_add_subfolders)
    file(GLOB _children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT _children)
    foreach(_child IN LISTS _children)
        if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${_child}"
           AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt")
            add_subdirectory(${_child})
        endif()
    endforeach()
endfunction()
