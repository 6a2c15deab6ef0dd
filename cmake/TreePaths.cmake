# Paths into the build and the source tree, given to test programs as compile
# definitions without the tree's absolute folder.
#
# The compiler cache rewrites the tree's folder in include and source
# arguments, not inside a definition's value: a program given
# NAME="/home/a/tree/build/bin" would compile afresh in every clone of the
# tree. So such a definition holds the path relative to the build root (or to
# the source root, for the tree's own files), and the program makes it
# absolute when it runs (testing/common/BuildTree.h).

# talvo_path_definitions(TARGET PRIVATE NAME="<path>" ...)
# Called as target_compile_definitions. Each NAME whose value is a path in the
# build folder (under ${CMAKE_BINARY_DIR}, or a generator expression such as
# $<TARGET_FILE:x> naming a build output) or in the source folder becomes an
# expression for the same absolute path, found when the program runs: a
# `const char*` that lives as long as the program. NAME keeps working where a
# C string is wanted, but is no longer a literal: no pasting onto "...", no
# QStringLiteral. Any other definition passes through unchanged.
function(talvo_path_definitions target)
  set(_header ${PROJECT_SOURCE_DIR}/testing/common/BuildTree.h)
  set(_scope "")
  set(_items "")
  set(_has_paths FALSE)
  foreach(_item IN LISTS ARGN)
    if(_item MATCHES "^(PRIVATE|PUBLIC|INTERFACE)$")
      set(_scope ${_item})
      list(APPEND _items ${_item})
      continue()
    endif()
    if(NOT _item MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"?([^\"]*)\"?$")
      list(APPEND _items "${_item}")
      continue()
    endif()
    set(_name ${CMAKE_MATCH_1})
    set(_value ${CMAKE_MATCH_2})
    string(FIND "${_value}" "${CMAKE_BINARY_DIR}" _in_build)
    string(FIND "${_value}" "${PROJECT_SOURCE_DIR}" _in_source)
    if(_value MATCHES "^\\$<" OR _in_build EQUAL 0)
      set(_call "testing_support::InBuildTree(\"$<PATH:RELATIVE_PATH,${_value},${CMAKE_BINARY_DIR}>\")")
    elseif(_in_source EQUAL 0)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_value})
      set(_call "testing_support::InSourceTree(\"${_rel}\")")
    else()
      list(APPEND _items "${_item}")
      continue()
    endif()
    if(NOT _scope STREQUAL "PRIVATE")
      # The library that resolves the paths is linked to the target alone.
      message(FATAL_ERROR "talvo_path_definitions(${target}): ${_name} must be PRIVATE")
    endif()
    list(APPEND _items "${_name}=${_call}")
    set(_has_paths TRUE)
  endforeach()
  target_compile_definitions(${target} ${_items})
  if(_has_paths)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${_header}>")
    # Appended to the property rather than through target_link_libraries, which
    # refuses to mix with the call form a target was first linked with.
    set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES talvo_buildtree)
  endif()
endfunction()

# Linking Qt's test library defines the folders of each program's sources and
# build folder for its search for test data, which no test here uses: taken
# out once, before any folder looks the library up (a later look-up reuses
# this one's target).
find_package(Qt6 REQUIRED COMPONENTS Test)
get_target_property(_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER _qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_definitions}")
