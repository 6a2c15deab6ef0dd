# The contact list: the list bar with the contacts' faces, sorted folders and
# the stored layout.
target_sources(mainwnd PRIVATE ${CMAKE_CURRENT_LIST_DIR}/IMCtrl.cpp)
target_link_libraries(mainwnd PUBLIC Visagio coresession)

talvo_test(contactlist_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/IMCtrlTest.cpp
  LIBS mainwnd imclient_link webhost_double)
if(TARGET contactlist_tests)
  # The renders use the default skin.
  add_dependencies(contactlist_tests default_skin)
endif()
