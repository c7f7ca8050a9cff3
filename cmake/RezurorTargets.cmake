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
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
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

# rezuror_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [RESOURCE_LOCK ...]
#                  [ENVIRONMENT ...] [TIMEOUT seconds])
# One GoogleTest executable; each test case becomes one CTest test, discovered when
# ctest runs (so listing happens inside the test services' environment).
function(rezuror_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${REZUROR_WARNING_FLAGS})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE rezuror_test_main ${ARG_LIBS})
    rezuror_batch_sources(${name})
    set(_props TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
        list(APPEND _props LABELS "${ARG_LABELS}")
    endif()
    if(ARG_RESOURCE_LOCK)
        list(APPEND _props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    # The engine's OpenMP threads wait passively, as in the program, which sets this for
    # itself before its runtime starts: spinning waits stall whisper on a busy machine.
    list(APPEND ARG_ENVIRONMENT "OMP_WAIT_POLICY=passive")
    list(APPEND _props ENVIRONMENT "${ARG_ENVIRONMENT}")
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${_props})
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
