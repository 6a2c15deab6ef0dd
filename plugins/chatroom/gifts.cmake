# The room's gifts: the gift table, the two gift choosers and the gift stage.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GiftModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GiftStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GiftGrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GiftChooser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GiftSelectDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TenGiftSelDlg.cpp)

talvo_test(sallivo_giftmodel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GiftModelTest.cpp
  LIBS sallivo_core pluginhost_support)

talvo_test(sallivo_giftstage_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GiftStageTest.cpp
  LIBS sallivo_core pluginhost_support Qt6::Test
  TIMEOUT 300)
talvo_test(sallivo_giftchooser_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GiftChooserTest.cpp
  LIBS sallivo_core pluginhost_support roomclient_core roomserver_double Qt6::Test
  TIMEOUT 300)
talvo_test(sallivo_gift_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GiftEndToEndTest.cpp
  LIBS sallivo_core pluginhost_support roomclient_core
  TIMEOUT 300)
if(TARGET sallivo_gift_e2e_tests)
  add_dependencies(sallivo_gift_e2e_tests roomserverd roomclient)
endif()
foreach(_test sallivo_giftstage_tests sallivo_giftchooser_tests sallivo_gift_e2e_tests)
  if(TARGET ${_test})
    add_dependencies(${_test} Sallivo)
    talvo_path_definitions(${_test} PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>"
      SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_PROGRAM_DIR="${CMAKE_BINARY_DIR}/bin")
    foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files giftdata_files)
      if(TARGET ${_data})
        add_dependencies(${_test} ${_data})
      endif()
    endforeach()
  endif()
endforeach()
