# The main window's host services as the plug-ins reach them.
talvo_test(mainroom_services_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MainRoomServicesTest.cpp
  LIBS talvoclient)
if(TARGET mainroom_services_tests)
  add_dependencies(mainroom_services_tests emotiondata_files)
endif()
