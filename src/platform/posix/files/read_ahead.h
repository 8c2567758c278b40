// Reading ahead of the caller on a handle's I/O thread: the thread fills
// the ring's slots with read(2), one slot ahead of the caller, and ReadFile
// takes its bytes from them. The end of the file, or a read that fails,
// ends the thread's reading; the caller gets every byte read before it,
// then the end (0 bytes) or the failure's code, as a read of its own would
// have given them. A stream's reads need not ever end (a pipe whose writer
// stalls): its thread reads only once poll(2) says that a read will not
// wait, and stopping wakes it from that wait, so that closing the handle
// never waits on the stream.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "files/slot_ring.h"
#include "posix_api.h"

class ReadAhead {
 public:
  // The name the thread goes by.
  static constexpr const char* kThreadName = "vaultpack-read";

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops the thread, waiting for a read of a file it is in to end.
  ~ReadAhead();

  // Starts reading ahead from the descriptor's position, with buffer (of
  // capacity bytes, its first filled bytes read from the descriptor and
  // still to be taken) as one of the slots; stream for a descriptor whose
  // reads may not end. Null, with buffer untouched, when no memory, no
  // thread or (for a stream) no descriptor to wake it can be had.
  static std::unique_ptr<ReadAhead> Start(int descriptor, std::unique_ptr<unsigned char[]>& buffer,
                                          std::size_t capacity, bool stream,
                                          std::size_t filled) noexcept;

  // Whether a reader of this process reads ahead now: it has been given a
  // large file or stream, and its handle is still open.
  static bool AnyReadsAhead() noexcept;

  // Copies up to wanted bytes into data, adding their count to got; fewer
  // only at the end of the file, or from a stream once the slots hold no
  // more for now. ERROR_SUCCESS, or the failed read's code.
  DWORD Read(unsigned char* data, std::size_t wanted, std::size_t& got) noexcept;

 private:
  ReadAhead(int descriptor, int wake) noexcept : descriptor_(descriptor), wake_(wake) {}

  // The thread's work: fills each slot in turn, up to the end of the file
  // or a failed read, whose slot is the last it passes on.
  void ReadSlots() noexcept;

  // A stream's: waits until a read of the descriptor will not wait; false
  // once the reader is being stopped.
  bool WaitForBytes() const noexcept;

  const int descriptor_;
  // A stream's eventfd, which the destructor signals to stop a wait; -1
  // for a file.
  const int wake_;
  // The caller's: the slot it takes bytes from, and how far it has taken.
  RingSlot* emptying_ = nullptr;
  std::size_t taken_ = 0;
  // The caller's: whether the thread's last slot has been reached, and
  // what it ended with.
  bool ended_ = false;
  DWORD end_code_ = ERROR_SUCCESS;
  // Whether reading_ahead_ counts this reader.
  bool counted_ = false;

  // The readers that read ahead, from their start to their destruction.
  static std::atomic<int> reading_ahead_;

  // Last, so that its thread is gone before anything it uses. Two slots:
  // the thread's reads take far less time than the caller's cipher on the
  // same bytes.
  SlotRing ring_{2};
};
