// Built into the headless host under the sanitizers only: no shared library
// is ever unmapped, so that the leak checker, which runs at exit, can still
// name the frames of a library that was closed before (the offscreen GL
// driver, a plug-in module). Its suppression file can then tell the driver's
// own allocations apart from the plug-in's, which are never suppressed.
//
// The host's own definition of dlclose takes the place of the C library's for
// every library in the process; the executable exports it for that.
extern "C" int dlclose(void*) { return 0; }

// The sanitizers' own record of the blocks of dynamic thread-local storage
// (through their hook on __tls_get_addr) goes wrong for the offscreen GL
// driver's blocks with this C library: the main thread is left with a range
// that is no memory, and the leak checker, which scans it at exit, crashes
// instead of reporting (it exits with status 1 then, whatever the run's own
// status was). Without the hook the checker scans the threads' storage as
// the C library lays it out. An ASAN_OPTIONS of the environment still comes
// after this default.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
