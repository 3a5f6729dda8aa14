# Runs each test program of the build once as one process, its tests shuffled, in the environment and folder that
# CTest gives each of its tests: the tests of a program must pass together and in any order, as they pass one
# process each. The seed is printed first; QOCA_TEST_SEED chooses it, to run an order again. Fails when a program
# fails or does not end within its time.
#
#   cd build && cmake -P ../tests/tools/one_process_runs.cmake
cmake_minimum_required(VERSION 3.25)

# What gtest takes as a seed: 1 to 99999.
if(DEFINED ENV{QOCA_TEST_SEED})
    set(seed "$ENV{QOCA_TEST_SEED}")
else()
    string(RANDOM LENGTH 5 ALPHABET 123456789 digits)
    math(EXPR seed "${digits} % 99999 + 1")
endif()
# The slowest program takes about four minutes on its own.
set(program_timeout 1200)

execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --show-only=json-v1 OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
    message(FATAL_ERROR "ctest cannot list the tests of ${CMAKE_CURRENT_BINARY_DIR}")
endif()

# The test programs in their order of appearance, each with what its tests are given: a test of a program is one
# whose command is the program and a --gtest_filter.
set(programs "")
string(JSON test_count LENGTH "${listing}" tests)
math(EXPR last "${test_count} - 1")
foreach(index RANGE ${last})
    string(JSON argument ERROR_VARIABLE no_argument GET "${listing}" tests ${index} command 1)
    if(no_argument OR NOT argument MATCHES "^--gtest_filter=")
        continue()
    endif()
    string(JSON program GET "${listing}" tests ${index} command 0)
    if(program IN_LIST programs)
        continue()
    endif()
    list(APPEND programs "${program}")
    string(MAKE_C_IDENTIFIER "${program}" key)
    set(${key}_environment "")
    set(${key}_folder "${CMAKE_CURRENT_BINARY_DIR}")
    string(JSON property_count LENGTH "${listing}" tests ${index} properties)
    math(EXPR last_property "${property_count} - 1")
    foreach(property RANGE ${last_property})
        string(JSON name GET "${listing}" tests ${index} properties ${property} name)
        if(name STREQUAL "ENVIRONMENT")
            string(JSON value_count LENGTH "${listing}" tests ${index} properties ${property} value)
            math(EXPR last_value "${value_count} - 1")
            foreach(value_index RANGE ${last_value})
                string(JSON variable GET "${listing}" tests ${index} properties ${property} value ${value_index})
                list(APPEND ${key}_environment "${variable}")
            endforeach()
        elseif(name STREQUAL "WORKING_DIRECTORY")
            string(JSON ${key}_folder GET "${listing}" tests ${index} properties ${property} value)
        endif()
    endforeach()
endforeach()
if(NOT programs)
    message(FATAL_ERROR "ctest lists no test program in ${CMAKE_CURRENT_BINARY_DIR}")
endif()

message("Each test program as one process, shuffled with the seed ${seed} (QOCA_TEST_SEED=${seed} repeats the order)")
# What the programs write on stderr (their own and their children's messages) is kept aside, and its end printed
# for a program that fails.
set(logs "${CMAKE_CURRENT_BINARY_DIR}/one_process_runs")
file(MAKE_DIRECTORY "${logs}")
set(failed "")
foreach(program IN LISTS programs)
    string(MAKE_C_IDENTIFIER "${program}" key)
    get_filename_component(name "${program}" NAME)
    string(TIMESTAMP started "%s")
    # Only the failures are printed (--gtest_brief).
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${${key}_environment}
                "${program}" --gtest_shuffle --gtest_random_seed=${seed} --gtest_brief=1
        WORKING_DIRECTORY "${${key}_folder}"
        TIMEOUT ${program_timeout}
        RESULT_VARIABLE result
        ERROR_FILE "${logs}/${name}.stderr")
    string(TIMESTAMP ended "%s")
    math(EXPR seconds "${ended} - ${started}")
    if(result STREQUAL "0")
        message("${name} as one process: passed (${seconds} s)")
    else()
        file(STRINGS "${logs}/${name}.stderr" errors)
        list(LENGTH errors error_count)
        if(error_count GREATER 40)
            math(EXPR first "${error_count} - 40")
            list(SUBLIST errors ${first} 40 errors)
        endif()
        list(JOIN errors "\n" errors)
        message("${name} as one process: FAILED (${result}, ${seconds} s); the end of its stderr "
                "(${logs}/${name}.stderr):\n${errors}")
        list(APPEND failed "${name}")
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "Failed as one process with the seed ${seed}: ${failed}")
endif()
