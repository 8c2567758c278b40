#include "files/io_thread.h"

#include <csignal>
#include <cstddef>

namespace {

// What the thread's calls need, with room for a sanitizer's own frames.
constexpr std::size_t kStackSize = std::size_t{128} * 1024;

}  // namespace

bool StartIoThread(pthread_t& thread, const char* name, void* (*body)(void*),
                   void* argument) noexcept {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  bool started = false;
  if (pthread_attr_setstacksize(&attributes, kStackSize) == 0) {
    // A new thread starts with its creator's mask.
    sigset_t every_signal;
    sigset_t previous;
    sigfillset(&every_signal);
    if (pthread_sigmask(SIG_SETMASK, &every_signal, &previous) == 0) {
      started = pthread_create(&thread, &attributes, body, argument) == 0;
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
  }
  pthread_attr_destroy(&attributes);
  if (started) {
    // Named from here, so that the name is there once the thread is; a
    // name that cannot be set (no /proc) changes nothing else.
    pthread_setname_np(thread, name);
  }
  return started;
}

void JoinIoThread(pthread_t thread) noexcept { pthread_join(thread, nullptr); }
