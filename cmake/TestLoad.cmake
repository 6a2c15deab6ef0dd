# How the test programs load the machine, as measured on a run of the whole
# suite (wall time against the processor time of the program and what it
# started).

# A program's run as a whole stops after this many seconds, unless it says
# otherwise; each case is bounded by its own time-out well before.
set(TALVO_PROGRAM_TIMEOUT 1800)

# Programs that mostly wait: on other processes, on the network, on time-outs
# of their own. Those named *_e2e_tests and those holding a resource lock are
# counted among them without being listed.
set(TALVO_WAITING_TESTS
  # A case of each waits out a real half-minute time-out.
  chatui_sendmsg_tests
  chatui_sysmsg_tests
  talvo_profile_dialog_tests
  talvo_signup_tests
  # Two processes of the program's own, talking over loopback.
  camvox_twoprocess_tests
  camvox_twoprocess_video_tests
)

# End-to-end programs: the whole client, or two of the suite's programs, each a
# process of its own, talking to the servers' doubles over loopback. Those
# named *_e2e_tests are counted among them without being listed. Most of their
# time is waiting on the network and on each other; the code they drive is the
# code the unit and component programs test piece by piece, so the sanitizer
# build (TALVO_END_TO_END=OFF) leaves them to the normal build.
set(TALVO_END_TO_END_TESTS
  ferrovo_talvo_tests
  talvo_call_tests
  talvo_chat_tests
  talvo_cinemon_call_tests
  talvo_cinemon_room_tests
  talvo_looks_tests
  talvo_plugin_menu_tests
  talvo_roomlist_tests
  talvo_sendfile_tests
  talvo_startscall_tests
  talvo_walkthrough_tests
)
