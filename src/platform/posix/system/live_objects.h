// The live objects behind handles, looked up first: a stale or forged handle touches no memory.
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

// Entered in the table; null when memory, or room in the table, runs out.
void* NewLiveObject(std::size_t size, LiveKind kind) noexcept;

void DeleteLiveObject(void* object) noexcept;

// Only the table is read.
bool IsLiveObject(const void* address, LiveKind kind) noexcept;

// Plain new and delete enter the type's objects and take them out again.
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

template <typename Object, LiveKind kKind>
Object* LiveObjectAt(const void* address) noexcept {
  return IsLiveObject(address, kKind) ? static_cast<Object*>(const_cast<void*>(address)) : nullptr;
}
