// The engine's allocator and its counted arrays of objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace _kestu_vi {

// One allocator call for all engine memory. The file and line only tag the
// block; blocks behave as the C library's. Thread-safe.
class CVMem {
 public:
  // An uninitialised block of `size` bytes, or null.
  static void* Allocate(unsigned int size, const char* file, int line);
  // Releases a block of Allocate or Reallocate; null is allowed.
  static void Deallocate(void* block);
  // Resizes a block, keeping its contents up to the smaller size; null on
  // failure (the old block then stays valid).
  static void* Reallocate(void* block, unsigned int size);
};

// Engine array of objects: a 32-bit element count, then the elements, each
// constructed in place. VNew makes `count` elements from the same arguments;
// VDelete destroys them in ascending order and releases the block. Elements
// start zero-filled before their constructor runs.
template <class T, class... Args>
T* VNewArray(int count, const char* file, int line, Args&&... args) {
  static_assert(alignof(T) <= 8, "engine arrays keep 8-byte alignment");
  if (count < 1) return nullptr;
  const size_t header = 8;  // count word, padded so elements stay aligned
  size_t bytes = header + sizeof(T) * static_cast<size_t>(count);
  if (bytes > 0xFFFFFFFFu) return nullptr;
  auto* block = static_cast<unsigned char*>(CVMem::Allocate(static_cast<unsigned int>(bytes), file, line));
  if (!block) return nullptr;
  for (size_t i = 0; i < bytes; ++i) block[i] = 0;
  *reinterpret_cast<int32_t*>(block + header - 4) = count;
  T* first = reinterpret_cast<T*>(block + header);
  for (int i = 0; i < count; ++i) new (first + i) T(args...);
  return first;
}

template <class T, class... Args>
T* VNew(const char* file, int line, Args&&... args) {
  return VNewArray<T>(1, file, line, std::forward<Args>(args)...);
}

// Number of elements of an engine array (0 for null).
template <class T>
int VArrayCount(const T* first) {
  if (!first) return 0;
  return *reinterpret_cast<const int32_t*>(reinterpret_cast<const unsigned char*>(first) - 4);
}

// Destroys an engine array made by VNew or VNewArray; null is allowed.
template <class T>
void VDelete(T* first) {
  if (!first) return;
  int count = VArrayCount(first);
  for (int i = 0; i < count; ++i) first[i].~T();
  CVMem::Deallocate(reinterpret_cast<unsigned char*>(first) - 8);
}

}  // namespace _kestu_vi

#define VNEW(T, ...) ::_kestu_vi::VNew<T>(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define VDELETE(p) ::_kestu_vi::VDelete(p)
