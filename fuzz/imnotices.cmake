# The IM client's notice and reply parsers, one body per input.
talvo_fuzz(fuzz_im_notices
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImNoticesFuzz.cpp
  LIBS coresession
  RUNS 20000)
