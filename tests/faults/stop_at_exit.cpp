// Preloaded into a tool, stops it with SIGSTOP at the very end of its exit,
// after main has returned and every exit handler has run, so that a test
// can look at what is left in its memory.
#include <csignal>

namespace {

__attribute__((destructor)) void StopAtExit() { std::raise(SIGSTOP); }

}  // namespace
