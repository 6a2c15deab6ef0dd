# The game download information: arbitrary bodies through the parser the
# install window reads "downloadsize" with.
talvo_fuzz(fuzz_game_download
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameDownloadFuzz.cpp
  LIBS lobbycore
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/gamedownload)
