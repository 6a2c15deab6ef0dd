# The sign-in's own pieces: the host-name lookup, the chat font file, the
# defaults of a new account and the contact list's presence steps.
target_sources(mainwnd PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HostLookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProtocolEvents.cpp)

talvo_test(signin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SignInPartsTest.cpp
  LIBS mainwnd imclient_link)

# The sign-in end to end: the client's frame and main window against the IM
# server double, with a second client as its own process.
talvo_test(signin_flow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/SignInFlowTest.cpp
  LIBS talvoclient imserver_double imclient_link
  TIMEOUT 180)
if(TARGET signin_flow_tests)
  add_dependencies(signin_flow_tests talvo_runtime_files imclient)
endif()
