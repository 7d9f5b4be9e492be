// Settings compiled into every executable of a sanitized build, so that the
// program behaves the same under the tests as when started by hand.
extern "C" {

// The runtimes look these up by name; declared here since no header of theirs
// declares them all.
const char* __asan_default_options();
const char* __ubsan_default_options();
const char* __tsan_default_options();
const char* __lsan_default_suppressions();

const char* __asan_default_options() {
    return "detect_leaks=1";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// atexit_sleep_ms: the sanitizer otherwise lingers a whole second at exit
// for threads that are still running, longer than the program may take to end.
const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:atexit_sleep_ms=100";
}

// Leak reports from system libraries that the window layer loads, never from
// our code: memory those libraries keep for the life of the process.
// - D-Bus: the connection opened for screen-saver inhibition keeps buffers
//   that the library releases only at process exit, after the leak check.
const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
}
