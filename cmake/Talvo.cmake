# Build helpers shared by every folder.

include(${CMAKE_CURRENT_LIST_DIR}/TestLoad.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TreePaths.cmake)

# Adds every immediate subfolder that has a CMakeLists.txt, then includes every
# *.cmake fragment of the current folder (several owners can add targets to one
# folder without touching a shared list).
macro(talvo_add_subdirs)
  file(GLOB _talvo_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _talvo_children)
  foreach(_child IN LISTS _talvo_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt
       AND NOT _child MATCHES "^(build.*|\\..*)$")
      add_subdirectory(${_child})
    endif()
  endforeach()
  file(GLOB _talvo_frags ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _talvo_frags)
  foreach(_frag IN LISTS _talvo_frags)
    include(${_frag})
  endforeach()
endmacro()

# talvo_own_network(TARGET): the test program TARGET runs in a network
# namespace of its own where the machine lets it make one (as root), so that
# a machine-wide port it holds (the entertainment room's UDP 63000) is its
# alone whatever else runs on the machine; elsewhere it runs as it is and
# its resource lock keeps it apart from the suite's other holders. Call it
# before gtest_discover_tests.
function(talvo_own_network target)
  # A plain path: a test added by add_test does not expand generator
  # expressions in its emulator.
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/netns_run)
  add_dependencies(${target} netns_run)
endfunction()

# talvo_own_processes(TARGET): the test program TARGET runs in a process
# namespace of its own where the machine lets it make one (as root), so that
# its checks for a running program (the lobby's game host, a second updater)
# see only the processes it started, not others' nor the suite's other tests'.
function(talvo_own_processes target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/procns_run)
  add_dependencies(${target} procns_run)
endfunction()

# talvo_add_gtests(TARGET [CASE_TIMEOUT s] [PROGRAM_TIMEOUT s] [PER_CASE]
#                  [ENVIRONMENT v...] [RESOURCE_LOCK r...] [LABELS l...] [RUN_SERIAL])
# Registers the GoogleTest program TARGET with CTest as one test that runs all
# its cases in one process, in a shuffled order (the seed is printed first:
# --gtest_shuffle --gtest_random_seed=N replays a failing order). Starting the
# toolkit, and for many programs a web engine, once per case cost more than
# the cases themselves. A case that runs past CASE_TIMEOUT stops the program
# with its name (see testing/common/TestMain.cpp); PROGRAM_TIMEOUT bounds the
# whole program. PER_CASE registers one test per case instead, each in a
# process of its own, for a program whose cases cannot share one by design.
# Programs that mostly wait (on the network, on other processes, on time-outs)
# are labelled "wait" and take one slot of the run's jobs; the rest take two,
# so a run at twice the core count keeps every core busy with them and still
# overlaps the waiting ones (see cmake/TestLoad.cmake).
function(talvo_add_gtests name)
  cmake_parse_arguments(G "PER_CASE;RUN_SERIAL" "CASE_TIMEOUT;PROGRAM_TIMEOUT"
                        "ENVIRONMENT;RESOURCE_LOCK;LABELS" ${ARGN})
  if(NOT TALVO_END_TO_END AND (name MATCHES "_e2e_tests?$" OR name IN_LIST TALVO_END_TO_END_TESTS))
    # Defined by hand before being registered here: left unbuilt and unrun.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  if(NOT G_CASE_TIMEOUT)
    set(G_CASE_TIMEOUT 120)
  endif()
  if(NOT G_PROGRAM_TIMEOUT)
    set(G_PROGRAM_TIMEOUT ${TALVO_PROGRAM_TIMEOUT})
  endif()
  if(G_PROGRAM_TIMEOUT LESS G_CASE_TIMEOUT)
    set(G_PROGRAM_TIMEOUT ${G_CASE_TIMEOUT})
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen" ${G_ENVIRONMENT})
  set(_labels ${G_LABELS})
  set(_processors 2)
  # A program that holds a lock waits on the processes or the network it
  # holds it for, and runs alone among the lock's holders anyway.
  if(name MATCHES "_e2e_tests?$" OR name IN_LIST TALVO_WAITING_TESTS OR G_RESOURCE_LOCK)
    list(APPEND _labels wait)
    set(_processors 1)
  else()
    list(APPEND _labels cpu)
  endif()
  set(_lock "")
  if(G_RESOURCE_LOCK)
    set(_lock RESOURCE_LOCK "${G_RESOURCE_LOCK}")
  endif()
  set(_serial "")
  if(G_RUN_SERIAL)
    set(_serial RUN_SERIAL TRUE)
  endif()
  list(LENGTH G_RESOURCE_LOCK _locks)
  if(G_PER_CASE AND _locks LESS 2)
    # Per-case discovery passes on one lock name only.
    gtest_discover_tests(${name}
      TEST_PREFIX "${name}."
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${_env}"
                 LABELS "${_labels}"
                 PROCESSORS ${_processors}
                 TIMEOUT ${G_CASE_TIMEOUT}
                 ${_lock} ${_serial})
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_shuffle)
  list(APPEND _env "TALVO_CASE_TIMEOUT=${G_CASE_TIMEOUT}")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${_env}"
    LABELS "${_labels}"
    PROCESSORS ${_processors}
    TIMEOUT ${G_PROGRAM_TIMEOUT}
    ${_serial})
  if(G_RESOURCE_LOCK)
    set_property(TEST ${name} PROPERTY RESOURCE_LOCK ${G_RESOURCE_LOCK})
  endif()
endfunction()

# talvo_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [TIMEOUT s] [PROGRAM_TIMEOUT s]
#            [PER_CASE] [RESOURCE_LOCK r...] [OWN_PROCESSES])
# A GoogleTest program run through CTest, with a Qt application object on the
# offscreen platform (see testing/common). TIMEOUT bounds each case.
# RESOURCE_LOCK keeps the program apart from every other test holding the
# same resource (a fixed port, say). OWN_PROCESSES runs it in a process
# namespace of its own (talvo_own_processes).
function(talvo_test name)
  cmake_parse_arguments(T "PER_CASE;OWN_PROCESSES" "TIMEOUT;PROGRAM_TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT TALVO_END_TO_END AND (name MATCHES "_e2e_tests?$" OR name IN_LIST TALVO_END_TO_END_TESTS))
    return()
  endif()
  # Several people add tests to one tree at once: a test file not written yet
  # is left out with a warning instead of breaking everyone's configure.
  set(_present "")
  foreach(_src IN LISTS T_SOURCES)
    get_filename_component(_abs ${_src} ABSOLUTE)
    if(EXISTS ${_abs})
      list(APPEND _present ${_src})
    else()
      message(WARNING "talvo_test(${name}): ${_src} does not exist yet")
    endif()
  endforeach()
  if(NOT _present)
    return()
  endif()
  set(T_SOURCES ${_present})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE talvo_testmain ${T_LIBS})
  if("udp_port_63000" IN_LIST T_RESOURCE_LOCK)
    talvo_own_network(${name})
  elseif(T_OWN_PROCESSES)
    talvo_own_processes(${name})
  endif()
  set(_more "")
  if(T_PER_CASE)
    list(APPEND _more PER_CASE)
  endif()
  if(T_PROGRAM_TIMEOUT)
    list(APPEND _more PROGRAM_TIMEOUT ${T_PROGRAM_TIMEOUT})
  endif()
  talvo_add_gtests(${name} CASE_TIMEOUT ${T_TIMEOUT} RESOURCE_LOCK ${T_RESOURCE_LOCK} ${_more})
endfunction()

# talvo_bench(NAME SOURCES a.cpp LIBS lib1): a Google Benchmark program (built, run by hand).
function(talvo_bench name)
  if(NOT TALVO_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${B_LIBS})
endfunction()

# talvo_fuzz(NAME SOURCES fuzz.cpp LIBS lib1 [RUNS n] [DRIVER_RUNS n] [CORPUS dir])
# A libFuzzer entry point (LLVMFuzzerTestOneInput). With clang and TALVO_FUZZ it
# is linked with libFuzzer and CTest runs it RUNS times; otherwise it is linked
# with our deterministic driver, which CTest runs DRIVER_RUNS times (RUNS when
# not given; a tenth of that in the sanitizer build): an entry point that drives whole windows takes its iterations in
# seconds there, and libFuzzer's own run searches further. RUNS is sized to
# seconds of libFuzzer's run, not minutes. Label "fuzz".
function(talvo_fuzz name)
  cmake_parse_arguments(F "" "RUNS;DRIVER_RUNS;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  if(NOT F_DRIVER_RUNS)
    set(F_DRIVER_RUNS ${F_RUNS})
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(TALVO_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_all ${name})
    set(_runs ${F_RUNS})
  else()
    target_link_libraries(${name} PRIVATE talvo_fuzzdriver)
    set(_runs ${F_DRIVER_RUNS})
    if(TALVO_SANITIZE)
      # Under the sanitizers every input costs several times as much; a tenth
      # of the inputs still walks each reader's paths there, and libFuzzer's
      # own stage searches further.
      math(EXPR _runs "(${_runs} + 9) / 10")
    endif()
  endif()
  set(_args -runs=${_runs} -seed=1)
  if(F_CORPUS)
    list(APPEND _args ${F_CORPUS})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${_args})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz;cpu" PROCESSORS 2 TIMEOUT 300)
endfunction()
