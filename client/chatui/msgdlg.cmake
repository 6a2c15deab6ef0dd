# The notice box stands on the client's dialog base, so it goes into the
# client's library, which the main window is part of.
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MsgDlg.cpp
)

find_package(Qt6 REQUIRED COMPONENTS Test)
talvo_test(chatui_msgdlg_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MsgDlgTest.cpp
  LIBS talvoclient imserver_double Qt6::Test
  TIMEOUT 120)
if(TARGET chatui_msgdlg_tests)
  add_dependencies(chatui_msgdlg_tests talvo_runtime_files)
  talvo_path_definitions(chatui_msgdlg_tests PRIVATE TALVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts")
endif()
