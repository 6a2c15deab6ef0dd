# The host services' working parts and the plug-ins' per-user lists.
target_sources(mainwnd PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HostServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserStores.cpp)
target_link_libraries(mainwnd PUBLIC coredata coresession HostAdd plat_xml)

talvo_test(hostservices_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/HostServicesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/UserStoresTest.cpp
  LIBS mainwnd imchannelhost imserver_double
  TIMEOUT 90)
