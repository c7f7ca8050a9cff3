#!/usr/bin/env bash
# The settings walk and a model download through the Local Models sheet, run again and again
# under an accessibility client that walks the program's whole tree every 100 ms.
#
#   tests/soak/settings-soak.sh RUNS TESTS WALKER PROGRAM
#
# RUNS     how many runs in a row
# TESTS    the end-to-end executable that holds both cases (tests_e2e_workbench)
# WALKER   the accessibility client (rezuror_e2e_tree_walker)
# PROGRAM  the program the cases start (the walker finds its processes by this executable)
#
# Needs the test desktop (source scripts/test-services start). Every run starts a walker of
# its own, runs each case in a process of its own, and passes when both cases pass, the
# program ended cleanly each time (the cases check that), the walker is still alive at the
# end and it walked the program at least once. Prints one line per run with its time and the
# walker's figures, and exits non-zero unless every run passed. The output of a failed run is
# kept in REZUROR_SOAK_LOGS (default: a new temporary folder).
set -u

if [[ $# -ne 4 ]]; then
    sed -n '4,9p' "$0" >&2
    exit 2
fi
runs=$1
tests=$2
walker=$3
program=$4
cases=(
    "WorkbenchSectionsEndToEndTest.EverySectionsChangeMadeInTheWindowHoldsAfterARestart"
    "LocalModelsSheetEndToEndTest.ADownloadShowsItsProgressAndDeleteTakesTheModelAwayAgain"
)
for executable in "$tests" "$walker" "$program"; do
    if [[ ! -x $executable ]]; then
        echo "settings-soak: $executable is not an executable" >&2
        exit 2
    fi
done
logs=${REZUROR_SOAK_LOGS:-$(mktemp -d "${TMPDIR:-/tmp}/rezuror-soak.XXXXXX")}
mkdir -p "$logs"

passed=0
for ((run = 1; run <= runs; run++)); do
    log="$logs/run-$run.log"
    report="$logs/run-$run.walker"
    : >"$log"
    rm -f "$report"
    "$walker" "$program" 100 "$report" >>"$log" 2>&1 &
    walker_pid=$!
    started=$(date +%s%N)
    verdict=passed
    for case in "${cases[@]}"; do
        case_log="$logs/run-$run.case"
        "$tests" --gtest_filter="$case" >"$case_log" 2>&1
        status=$?
        { echo "=== $case"; cat "$case_log"; } >>"$log"
        if [[ $status -ne 0 ]]; then
            verdict="failed in $case"
        elif ! grep -q '^\[  PASSED  \] 1 test' "$case_log" || grep -q '^\[  SKIPPED \]' "$case_log"; then
            verdict="did not run $case"
        fi
        rm -f "$case_log"
        [[ $verdict == passed ]] || break
    done
    if ! kill -0 "$walker_pid" 2>/dev/null; then
        verdict="the walker ended early"
    fi
    kill -TERM "$walker_pid" 2>/dev/null
    wait "$walker_pid"
    walker_status=$?
    figures=$(cat "$report" 2>/dev/null)
    if [[ $verdict == passed && $walker_status -ne 0 ]]; then
        verdict="the walker ended with status $walker_status"
    elif [[ $verdict == passed && ! $figures =~ walks=[1-9] ]]; then
        verdict="the walker never reached the program"
    fi
    took_ms=$((($(date +%s%N) - started) / 1000000))
    printf 'run %d: %s in %d.%03d s (%s)\n' "$run" "$verdict" $((took_ms / 1000)) \
        $((took_ms % 1000)) "${figures:-no walker figures}"
    if [[ $verdict == passed ]]; then
        passed=$((passed + 1))
        rm -f "$log" "$report"
    else
        echo "  output: $log"
    fi
done
echo "settings-soak: $passed of $runs runs passed"
[[ $passed -eq $runs ]]
