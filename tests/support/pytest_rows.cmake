# Run by ctest as it reads the tests (a TEST_INCLUDE_FILES entry written by
# bouncing_ball_pytest_rows in tests/CMakeLists.txt): asks pytest for the
# rows of ROWS_FILE and registers each as a test of its own, named
# ROWS_PREFIX.ID after the row's id (or the test function's name, less its
# test_, for one that is no table), run on its own through ROWS_LAUNCH.
# Collecting here rather than at configure time keeps the table the one list
# of its rows, and needs pytest only where the tests run.
execute_process(
    COMMAND /usr/bin/python3 -m pytest --collect-only -q ${ROWS_FILE}
    OUTPUT_VARIABLE collected ERROR_VARIABLE errors RESULT_VARIABLE code)
string(REPLACE "\n" ";" lines "${collected}")
set(found 0)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "::(test_)?([A-Za-z0-9_]+)(\\[(.+)\\])?$")
        continue()
    endif()
    set(function "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_4)
        set(row "${CMAKE_MATCH_4}")
        set(node "${ROWS_FILE}::${function}[${row}]")
    else()
        set(row "${CMAKE_MATCH_2}")
        set(node "${ROWS_FILE}::${function}")
    endif()
    add_test("${ROWS_PREFIX}.${row}" ${ROWS_LAUNCH} -m pytest "${node}" ${ROWS_ARGS})
    set_tests_properties("${ROWS_PREFIX}.${row}" PROPERTIES ${ROWS_PROPERTIES})
    math(EXPR found "${found} + 1")
endforeach()
# A table that cannot be read is a failure of its own, never no tests.
if(NOT code EQUAL 0 OR found EQUAL 0)
    string(REPLACE "\n" " | " said "${errors}${collected}")
    add_test("${ROWS_PREFIX}.collect" /bin/sh -c "echo \"pytest found no rows in ${ROWS_FILE} (exit code ${code}): $1\" >&2; exit 1"
             sh "${said}")
    set_tests_properties("${ROWS_PREFIX}.collect" PROPERTIES ${ROWS_PROPERTIES})
endif()
