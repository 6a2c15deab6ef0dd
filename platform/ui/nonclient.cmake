# The non-client band of windows that draw their own frame.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NonClient.cpp)

talvo_test(plat_ui_nonclient_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/NonClientTest.cpp
  LIBS plat_ui Qt6::Test)

find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(plat_ui_ownframe_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/OwnFrameTest.cpp
  LIBS plat_ui Qt6::Test)

# The alert sound behind a seam tests record.
target_sources(plat_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Beep.cpp)
talvo_test(plat_ui_beep_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/BeepAndToolTipTest.cpp
  LIBS plat_ui)
