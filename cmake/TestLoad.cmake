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
