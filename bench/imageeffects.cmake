# The media plug-in's video effects on a 640 × 480 frame, each against the
# base copy.
talvo_bench(image_effects_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageEffectsBench.cpp
  LIBS cinemon_core)
