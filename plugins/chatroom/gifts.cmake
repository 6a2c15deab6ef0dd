# The room's gifts: the gift table, the two gift choosers and the gift stage.
target_sources(sallivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GiftModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GiftStage.cpp)

talvo_test(sallivo_giftmodel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GiftModelTest.cpp
  LIBS sallivo_core pluginhost_support)

talvo_test(sallivo_giftstage_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/GiftStageTest.cpp
  LIBS sallivo_core pluginhost_support Qt6::Test
  TIMEOUT 300)
foreach(_test sallivo_giftstage_tests)
  if(TARGET ${_test})
    add_dependencies(${_test} Sallivo)
    target_compile_definitions(${_test} PRIVATE SALLIVO_MODULE="$<TARGET_FILE:Sallivo>"
      SALLIVO_ARTEFACTS="${CMAKE_BINARY_DIR}/test-artefacts" SALLIVO_PROGRAM_DIR="${CMAKE_BINARY_DIR}/bin")
    foreach(_data default_skin textchatdata_files emotiondata_files roombadges_files giftdata_files)
      if(TARGET ${_data})
        add_dependencies(${_test} ${_data})
      endif()
    endforeach()
  endif()
endforeach()
