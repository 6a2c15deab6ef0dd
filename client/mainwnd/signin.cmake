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
