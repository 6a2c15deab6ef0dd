# The personal settings and the friend information: the profile pages, the
# two hosts and the rules they share.
target_sources(talvoclient PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProfileRules.cpp
)

talvo_test(talvo_profile_rules_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ProfileRulesTest.cpp
  LIBS talvoclient)
