# Keyboard and mouse messages, the frame's commands, system metrics, menus by
# resource id, and the delivery of messages sent between threads.
target_sources(plat_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemMetrics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Diagnostics.cpp
)

find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(plat_ui_messages_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/SendTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/InputTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MenuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TemplateTest.cpp
  LIBS plat_ui plat_sys Qt6::Test)
