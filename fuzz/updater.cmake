# The updater's manifest readers over arbitrary file bytes: the server
# manifest and the updater's own local manifest.
talvo_fuzz(fuzz_updater_server_manifest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdaterServerManifestFuzz.cpp
  LIBS patchlingcore
  RUNS 3000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/updatermanifest)
talvo_fuzz(fuzz_updater_local_manifest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdaterLocalManifestFuzz.cpp
  LIBS patchlingcore
  RUNS 3000
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/updatermanifest)
