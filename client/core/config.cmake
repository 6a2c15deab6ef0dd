# Field text, account and reply lists, machine id, profile, INI files and the
# system configuration file.
add_library(coreconfig STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TextModeFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FieldText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccountList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReplyList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MachineId.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NuqProfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SysConfig.cpp
)
# The reply lists live in the current data folder of the record database.
target_link_libraries(coreconfig PUBLIC corerecords plat_sys plat_media)

talvo_test(coreconfig_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/FieldTextTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/AccountListTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ReplyListTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/MachineIdTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/NuqProfileTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/IniFileTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/SysConfigTest.cpp
  LIBS coreconfig)
