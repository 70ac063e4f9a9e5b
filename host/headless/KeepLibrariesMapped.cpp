// Built into the headless host under the sanitizers only: no shared library
// is ever unmapped, so that the leak checker, which runs at exit, can still
// name the frames of a library that was closed before (the offscreen GL
// driver, a plug-in module). Its suppression file can then tell the driver's
// own allocations apart from the plug-in's, which are never suppressed.
//
// The host's own definition of dlclose takes the place of the C library's for
// every library in the process; the executable exports it for that.
extern "C" int dlclose(void*) { return 0; }
