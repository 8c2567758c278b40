// The objects that this back end's handles stand for, known by their
// addresses for as long as they live. A handle is looked up here before
// anything behind it is read, so that a stale or forged one is refused
// with the platform's code and no freed memory is ever touched.
#pragma once

#include <cstddef>
#include <new>

enum class LiveKind : unsigned {
  kFile = 1,
  kProvider,
  kHash,
  kKey,
  kCngAlgorithm,
  kCngKey,
};

// Memory for a new object of the kind, entered in the table; null when
// memory, or room in the table, runs out.
void* NewLiveObject(std::size_t size, LiveKind kind) noexcept;

// Takes the object out of the table, then frees its memory.
void DeleteLiveObject(void* object) noexcept;

// Whether the address is that of a live object of the kind. Only the
// table is read.
bool IsLiveObject(const void* address, LiveKind kind) noexcept;

// A base that makes every object of the type live from its allocation to
// its deallocation: plain new and delete enter and remove it.
template <LiveKind kKind>
struct LiveObject {
  static void* operator new(std::size_t size) {
    void* memory = NewLiveObject(size, kKind);
    if (memory == nullptr) {
      throw std::bad_alloc();
    }
    return memory;
  }
  static void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return NewLiveObject(size, kKind);
  }
  static void operator delete(void* object) noexcept { DeleteLiveObject(object); }
  static void operator delete(void* object, const std::nothrow_t& /*tag*/) noexcept {
    DeleteLiveObject(object);
  }
};

// The live object of the type at the address, or null.
template <typename Object, LiveKind kKind>
Object* LiveObjectAt(const void* address) noexcept {
  return IsLiveObject(address, kKind) ? static_cast<Object*>(const_cast<void*>(address)) : nullptr;
}
