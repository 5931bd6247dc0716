include(GoogleTest)

function(qv_add_to_group group target)
  if(NOT TARGET ${group})
    add_custom_target(${group})
  endif()
  add_dependencies(${group} ${target})
endfunction()

# Every test takes one of the run's cores, unless it waits: given a file of resources that names
# the machine's cores (`cores`, one slot each, as tools/test-quorvane writes it), ctest runs as
# many tests at once as there are cores, and those that wait beside them. Without such a file,
# -j alone counts them.
set(QV_TAKES_A_CORE RESOURCE_GROUPS cores:1)

# qv_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [THREADS] [SERIAL] [LOADED] [OPTIMISED] [WAITS]
#             [TIMEOUT <s>] [COST <s>] [LOADED_CASES <gtest filter>])
#   Non-GUI tests link wxBase only and run without a display; the target qv_unit_tests builds
#   them all.
#   GUI tests use the GUI test main and run in parallel, each on a virtual X display of its own
#   that it takes from the pool of tools/ctest-displays;
#   the target qv_gui_tests builds them all.
#   THREADS labels tests that exercise threads, so the thread-sanitizer run picks them up.
#   SERIAL runs the test alone: for tests whose timing a loaded machine disturbs (a real-time
#   measurement, a signal sent to the running program).
#   LOADED marks tests that load every core themselves (busy_processes) and judge only what the
#   program does with the time it gets: their label ends in _loaded (unit_loaded,
#   optimised_loaded). tools/ctest-loaded runs them side by side under one shared set of busy
#   processes; the other runs leave them out (-LE loaded): run alone, one after another, they
#   would take most of the whole run's time.
#   OPTIMISED labels non-GUI tests that run in the optimised build only, built by the target
#   qv_optimised_tests and not by qv_unit_tests: those that take minutes unoptimised, and those
#   that measure what a sanitizer's allocator hides (the heap's own statistics).
#   LOADED_CASES <gtest filter> marks the cases the filter names as LOADED (their label ends in
#   _loaded, and they are not SERIAL), the other cases of the test keeping what it gives: a test
#   whose cases run once on a quiet machine and once beside a busy process per core lets the
#   loaded ones run side by side under tools/ctest-loaded instead of alone one after another.
#   WAITS marks tests whose cases spend their time waiting on a simulated device's real time (a
#   reset of seconds, a minute of line noise) and use a tenth of a core or so (a noisy Polaris
#   line up to a third): they take none of the run's cores, so that a minute's wait does not
#   keep a core idle.
#   COST gives about the seconds its longest case takes: a fresh clone has no times of earlier
#   runs, and ctest, told nothing, may start the longest cases last and leave the run waiting on
#   them with the other cores idle. Cases with a COST start first, the costliest first.
#   FULL_FORM <gtest filter> builds the non-GUI test a second time as <name>_full_form, with
#   QV_TEST_FULL_FORM defined and labelled optimised, running the tests the filter names: tables
#   whose full draw takes minutes unoptimised draw fewer cases in the test itself, which the
#   sanitizer builds run (tests/support/test_form.h), and their full draw in the optimised build.
function(qv_add_test name)
  cmake_parse_arguments(T "GUI;THREADS;SERIAL;OPTIMISED;LOADED;WAITS" "TIMEOUT;FULL_FORM;COST;LOADED_CASES" "SOURCES;LIBS"
                        ${ARGN})
  if(T_FULL_FORM AND NOT T_GUI)
    set(full_form_args SOURCES ${T_SOURCES} LIBS ${T_LIBS} OPTIMISED)
    if(T_TIMEOUT)
      list(APPEND full_form_args TIMEOUT ${T_TIMEOUT})
    endif()
    if(T_SERIAL)
      list(APPEND full_form_args SERIAL)
    endif()
    if(T_LOADED)
      list(APPEND full_form_args LOADED)
    endif()
    if(T_COST)
      list(APPEND full_form_args COST ${T_COST})
    endif()
    if(T_WAITS)
      list(APPEND full_form_args WAITS)
    endif()
    set_property(DIRECTORY PROPERTY QV_FULL_FORM_FILTER_${name}_full_form "${T_FULL_FORM}")
    qv_add_test(${name}_full_form ${full_form_args})
    target_compile_definitions(${name}_full_form PRIVATE QV_TEST_FULL_FORM=1)
  endif()
  if(T_GUI AND QV_SANITIZE STREQUAL "thread")
    return()  # the toolkit's GTK back end is not instrumented: GUI tests say nothing useful here
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_TEST_COMPILE_OPTIONS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(labels)
  if(T_GUI)
    target_link_libraries(${name} PRIVATE ${T_LIBS} qv_gui_test_main GTest::gtest qv::wxgui)
    list(APPEND labels gui)
    set(props LABELS "${labels}" TIMEOUT ${T_TIMEOUT})
    qv_add_to_group(qv_gui_tests ${name})
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} qv_test_main GTest::gtest GTest::gmock qv::wxbase)
    if(T_THREADS)
      list(APPEND labels threads)
    elseif(T_OPTIMISED)
      list(APPEND labels optimised)
    else()
      list(APPEND labels unit)
    endif()
    if(T_LOADED)
      # One label: the discovered cases take no list of them.
      set(labels ${labels}_loaded)
    endif()
    set(props LABELS "${labels}" TIMEOUT ${T_TIMEOUT})
    # Sanitizer runs build only the tests they run, through these two targets.
    if(T_OPTIMISED)
      qv_add_to_group(qv_optimised_tests ${name})
    else()
      qv_add_to_group(qv_unit_tests ${name})
    endif()
    if(T_THREADS)
      qv_add_to_group(qv_thread_tests ${name})
    endif()
  endif()
  set(loaded_case_props LABELS "${labels}_loaded" TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(T_COST)
    list(APPEND props COST ${T_COST})
    list(APPEND loaded_case_props COST ${T_COST})
  endif()
  if(NOT T_WAITS)
    list(APPEND props ${QV_TAKES_A_CORE})
  endif()
  qv_use_precompiled_headers(${name} TEST)
  get_property(full_form_filter DIRECTORY PROPERTY QV_FULL_FORM_FILTER_${name})
  if(full_form_filter)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "full_form." TEST_FILTER "${full_form_filter}"
                         PROPERTIES ${props})
  elseif(T_LOADED_CASES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${T_LOADED_CASES}" PROPERTIES ${props})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${T_LOADED_CASES}" PROPERTIES ${loaded_case_props})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
endfunction()

# qv_add_benchmark(<name> SOURCES <files...> LIBS <targets...> [ONCE_FILTER <regex>])
function(qv_add_benchmark name)
  cmake_parse_arguments(B "" "ONCE_FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
  qv_add_to_group(qv_benchmarks ${name})
  # The test run runs every benchmark once, one iteration each: a benchmark whose set-up no
  # longer holds reports an error and measures nothing, which its exit status does not show.
  # ONCE_FILTER names the benchmarks run there when the others' set-up takes minutes.
  set(once_filter)
  if(B_ONCE_FILTER)
    set(once_filter --benchmark_filter=${B_ONCE_FILTER})
  endif()
  add_test(NAME ${name}.runs COMMAND ${name} --benchmark_min_time=0 ${once_filter})
  set_tests_properties(${name}.runs PROPERTIES LABELS bench TIMEOUT 300 FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
                                              ${QV_TAKES_A_CORE})
endfunction()
