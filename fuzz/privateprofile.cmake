# The private-profile reader and writer over arbitrary INI file bytes.
talvo_fuzz(fuzz_private_profile
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrivateProfileFuzz.cpp
  LIBS plat_sys
  RUNS 5000)
