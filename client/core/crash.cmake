# The crash handler (a small static library that the client, the updater and
# the web-link handler link), the version block of our binaries, and the
# registry, path, file-version, folder and system-information helpers.
include(${PROJECT_SOURCE_DIR}/platform/sys/VersionStamp.cmake)

add_library(crashhandler STATIC ${CMAKE_CURRENT_LIST_DIR}/CrashHandler.cpp)
target_link_libraries(crashhandler PUBLIC versionstamp plat_sys)

add_library(coresys STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileVersion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DirectoryDelete.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WebHost.cpp
)
target_link_libraries(coresys PUBLIC plat_registry plat_sys plat_core versionstamp PRIVATE Qt6::Gui)

# Programs the crash tests run (copied into a scratch folder first, so the dump
# lands there): one without a version block, one stamped 1.2.3.4.
add_executable(crashhandler_child ${CMAKE_CURRENT_LIST_DIR}/tests/CrashHandlerChild.cpp)
target_link_libraries(crashhandler_child PRIVATE crashhandler Threads::Threads)
add_executable(crashhandler_child_stamped ${CMAKE_CURRENT_LIST_DIR}/tests/CrashHandlerChild.cpp)
target_link_libraries(crashhandler_child_stamped PRIVATE crashhandler Threads::Threads)
talvo_stamp_version(crashhandler_child_stamped VERSION 1.2.3.4 PRODUCT_VERSION 2.0.6.1
  STRINGS CompanyName "QOMR")

# A module whose version block is larger than the 2,000 bytes a reader takes.
string(REPEAT "x" 2100 _talvo_long_comment)
add_library(fileversion_oversized MODULE)
talvo_stamp_version(fileversion_oversized VERSION 9.9.9.9 STRINGS Comments "${_talvo_long_comment}")

# Its crashing children run under the name "Talvo": the updater's tests, which
# look for a running client by that name, must not see them.
talvo_test(crashhandler_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/CrashHandlerTest.cpp
  LIBS versionstamp
  TIMEOUT 120
  RESOURCE_LOCK talvo_patchling_processes)
add_dependencies(crashhandler_tests crashhandler_child crashhandler_child_stamped uploaderstub)
talvo_path_definitions(crashhandler_tests PRIVATE
  CRASH_CHILD="$<TARGET_FILE:crashhandler_child>"
  CRASH_CHILD_STAMPED="$<TARGET_FILE:crashhandler_child_stamped>"
  UPLOADER_STUB="$<TARGET_FILE:uploaderstub>"
  TALVO_BIN_DIR="$<TARGET_FILE_DIR:plat_sys>")

talvo_test(coresys_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/RegistryTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/PathTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/FileVersionTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/DirectoryDeleteTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/SystemInfoTest.cpp
  LIBS coresys)
add_dependencies(coresys_tests crashhandler_child crashhandler_child_stamped fileversion_oversized)
talvo_path_definitions(coresys_tests PRIVATE
  UNSTAMPED_BINARY="$<TARGET_FILE:crashhandler_child>"
  STAMPED_BINARY="$<TARGET_FILE:crashhandler_child_stamped>"
  OVERSIZED_BINARY="$<TARGET_FILE:fileversion_oversized>")
