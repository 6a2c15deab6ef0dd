# The friend chat's reading of a received text with face codes into a
# recording pane, and the face codes of an outgoing line.
talvo_fuzz(fuzz_chat_face_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChatFaceTextFuzz.cpp
  LIBS lobbycore
  RUNS 5000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/chatfacetext)
