#pragma once
// A replacement operator new that counts what one thread allocates inside
// CountAllocations. Include it from exactly one file of an executable (it
// defines the program's operator new and delete); it needs no library.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

struct Allocations {
  std::size_t bytes = 0, blocks = 0;
};

namespace counting_new {
inline thread_local bool counting = false;
inline thread_local Allocations counted;
}  // namespace counting_new

// The bytes and blocks `work` allocates on this thread.
template <class Work>
Allocations CountAllocations(Work&& work) {
  counting_new::counted = {};
  counting_new::counting = true;
  work();
  counting_new::counting = false;
  return counting_new::counted;
}

}  // namespace bench

void* operator new(std::size_t n) {
  if (bench::counting_new::counting) {
    bench::counting_new::counted.bytes += n;
    ++bench::counting_new::counted.blocks;
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
