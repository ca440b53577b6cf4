#pragma once
// Replaces the allocator for the one test program that includes this, so that
// every malloc, calloc, realloc and operator new is counted while gCounting is set.
// Include it from exactly one file of a program. Only the thread that sets
// gCounting is counted: a toolkit's own threads allocate as they please.

#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {
thread_local bool gCounting = false;
long gAllocations = 0;

void Count() {
  if (gCounting) ++gAllocations;
}

// How many allocations `run` makes on this thread.
template <typename F>
long CountAllocations(F&& run) {
  gAllocations = 0;
  gCounting = true;
  run();
  gCounting = false;
  return gAllocations;
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  Count();
  return __libc_realloc(p, size);
}
void free(void* p) {
  __libc_free(p);
}
}

void* operator new(size_t size) {
  if (void* p = malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  free(p);
}
void operator delete[](void* p) noexcept {
  free(p);
}
void operator delete(void* p, size_t) noexcept {
  free(p);
}
void operator delete[](void* p, size_t) noexcept {
  free(p);
}
