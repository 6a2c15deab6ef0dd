# The player's DSP plug-ins as a GStreamer bin for playbin's filters.
pkg_check_modules(DSPBIN_GST REQUIRED IMPORTED_TARGET gstreamer-1.0)
target_sources(plat_media PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DspFilterBin.cpp)
target_link_libraries(plat_media PUBLIC PkgConfig::DSPBIN_GST)
