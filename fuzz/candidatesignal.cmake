# Candidate signals: the reader, write-read round trips, and PostSignal.
talvo_fuzz(fuzz_candidate_signal
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CandidateSignalFuzz.cpp
  LIBS mevo_session
  RUNS 10000
  DRIVER_RUNS 20000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/candidatesignal)
