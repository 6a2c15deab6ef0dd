// A shared object without a version block.
extern "C" int tavolex_unstamped_module_marker() { return 0; }
