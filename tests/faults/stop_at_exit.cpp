// Preloaded: SIGSTOP at the very end of the exit, for a test to look at what memory holds.
#include <csignal>

namespace {

__attribute__((destructor)) void StopAtExit() { std::raise(SIGSTOP); }

}  // namespace
