# The system preferences: the option page host the settings dialogs share,
# the preferences dialog and its general, reply and sound pages.
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OptionPageHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SAPrefsDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionGeneralDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionReplyDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionSoundDlg.cpp
)

# The host and the pages on a main window of the tests' own; end to end
# through the main window signed in to the IM server double.
talvo_test(talvo_prefs_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/SAPrefsDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/OptionPagesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PrefsEndToEndTest.cpp
  LIBS talvoclient imserver_double
  TIMEOUT 180)
if(TARGET talvo_prefs_tests)
  add_dependencies(talvo_prefs_tests talvo_runtime_files)
endif()
