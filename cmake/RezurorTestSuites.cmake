# Run by CTest (not at configure time): lists the cases of one GoogleTest executable and
# writes one CTest test per test suite, which runs all of that suite's cases in one process.
# A suite named in ISOLATED_SUITES keeps one process per case. Disabled cases are listed as
# disabled tests, as the per-case listing lists them.
#
# Inputs (-D or set before including): TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_PREFIX,
# CTEST_FILE, TEST_DISCOVERY_TIMEOUT, CASE_TIMEOUT (seconds one case may take), ISOLATED_SUITES,
# the tests' TEST_ENVIRONMENT list and TEST_LIST_PROPERTIES, their labels and resource locks
# written as set_tests_properties arguments.

function(rezuror_quote_argument out value)
    if(value MATCHES "[^-./:a-zA-Z0-9_*]")
        set(${out} "[==[${value}]==]" PARENT_SCOPE)
    else()
        set(${out} "${value}" PARENT_SCOPE)
    endif()
endfunction()

function(rezuror_write_suite_tests)
    execute_process(
        COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
        WORKING_DIRECTORY "${TEST_WORKING_DIR}"
        TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
        OUTPUT_VARIABLE output
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the cases of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
    endif()

    # Lines: "Suite." (with "  # TypeParam = …" for typed suites), then "  Case" (with
    # "  # GetParam() = …" for value-parameterized cases). No name here holds a bracket or a
    # semicolon: suite and case names are C++ identifiers, '/' and digits.
    string(REPLACE ";" "" output "${output}")
    string(REPLACE "\n" ";" lines "${output}")
    set(suites "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line STREQUAL "")
            continue()
        endif()
        if(NOT line MATCHES "^  ")
            string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
            list(APPEND suites "${suite}")
            set(cases_of_${suite} "")
        else()
            string(STRIP "${line}" case)
            string(REGEX REPLACE " +#.*" "" case "${case}")
            list(APPEND cases_of_${suite} "${case}")
        endif()
    endforeach()

    rezuror_quote_argument(executable "${TEST_EXECUTABLE}")
    rezuror_quote_argument(working_dir "${TEST_WORKING_DIR}")
    set(properties "${TEST_LIST_PROPERTIES}")
    set(environment "REZUROR_TEST_CASE_TIMEOUT=${CASE_TIMEOUT}" ${TEST_ENVIRONMENT})
    set(script "")
    foreach(suite IN LISTS suites)
        set(enabled "")
        foreach(case IN LISTS cases_of_${suite})
            if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_")
                set(name "${TEST_PREFIX}${suite}.${case}")
                string(APPEND script "add_test([==[${name}]==] ${executable} "
                    "[==[--gtest_filter=${suite}.${case}]==] --gtest_also_run_disabled_tests)\n"
                    "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
            else()
                list(APPEND enabled "${case}")
            endif()
        endforeach()
        list(LENGTH enabled count)
        if(count EQUAL 0)
            continue()
        endif()
        # list(FIND), not IN_LIST: CTest reads this with the old policies.
        list(FIND ISOLATED_SUITES "${suite}" isolated)
        if(NOT isolated EQUAL -1)
            foreach(case IN LISTS enabled)
                set(name "${TEST_PREFIX}${suite}.${case}")
                string(APPEND script "add_test([==[${name}]==] ${executable} "
                    "[==[--gtest_filter=${suite}.${case}]==])\n"
                    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY ${working_dir} "
                    "TIMEOUT ${CASE_TIMEOUT} ENVIRONMENT [==[${environment}]==] "
                    "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]${properties})\n")
            endforeach()
        else()
            # Each case keeps its own time-out inside the process (the test main's watchdog);
            # the suite's bound only catches a process that hangs past all of them.
            math(EXPR suite_timeout "${CASE_TIMEOUT} * ${count} + 60")
            set(name "${TEST_PREFIX}${suite}")
            string(APPEND script "add_test([==[${name}]==] ${executable} "
                "[==[--gtest_filter=${suite}.*]==])\n"
                "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY ${working_dir} "
                "TIMEOUT ${suite_timeout} ENVIRONMENT [==[${environment}]==] "
                "SKIP_REGULAR_EXPRESSION [==[\\[rezuror\\] every case skipped]==]${properties})\n")
        endif()
    endforeach()
    file(WRITE "${CTEST_FILE}" "${script}")
endfunction()
