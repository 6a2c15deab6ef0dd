# Build helpers shared by every folder.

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
# Call it before gtest_discover_tests.
function(talvo_own_processes target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/procns_run)
  add_dependencies(${target} procns_run)
endfunction()

# talvo_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [TIMEOUT s] [RESOURCE_LOCK r...] [OWN_PROCESSES])
# A GoogleTest program run through CTest, with a Qt application object on the
# offscreen platform (see testing/common). RESOURCE_LOCK keeps its tests apart
# from every other test holding the same resource (a fixed port, say).
# OWN_PROCESSES runs it in a process namespace of its own (talvo_own_processes).
function(talvo_test name)
  cmake_parse_arguments(T "OWN_PROCESSES" "TIMEOUT" "SOURCES;LIBS;RESOURCE_LOCK" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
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
  set(_lock "")
  if(T_RESOURCE_LOCK)
    set(_lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if("udp_port_63000" IN_LIST T_RESOURCE_LOCK)
    talvo_own_network(${name})
  elseif(T_OWN_PROCESSES)
    talvo_own_processes(${name})
  endif()
  list(LENGTH T_RESOURCE_LOCK _locks)
  if(_locks GREATER 1)
    # Per-case discovery passes on one lock name only: a program holding
    # several runs whole as one test.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT ${T_TIMEOUT}
      RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    return()
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT ${T_TIMEOUT}
               ${_lock})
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

# talvo_fuzz(NAME SOURCES fuzz.cpp LIBS lib1 [RUNS n] [CORPUS dir])
# A libFuzzer entry point (LLVMFuzzerTestOneInput). With clang and TALVO_FUZZ it
# is linked with libFuzzer; otherwise with our deterministic driver. Either way
# CTest runs it for a fixed number of iterations (label "fuzz").
function(talvo_fuzz name)
  cmake_parse_arguments(F "" "RUNS;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(TALVO_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_all ${name})
  else()
    target_link_libraries(${name} PRIVATE talvo_fuzzdriver)
  endif()
  set(_args -runs=${F_RUNS} -seed=1)
  if(F_CORPUS)
    list(APPEND _args ${F_CORPUS})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${_args})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()
