# The bank's replies: arbitrary bytes of any size under each of its twelve
# reply ids, in each of its modes.
talvo_fuzz(fuzz_bank
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BankFuzz.cpp
  LIBS ludoraapp Qt6::Widgets
  RUNS 120)
