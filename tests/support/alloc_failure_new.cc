// The C++ heap of a test program that sweeps allocation failures: every
// form of operator new takes its memory from malloc, and the non-throwing
// forms (the only ones the library uses) go through MMemAlloc, so the test
// hook fails them in turn like every other allocation.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "zul/zul_mem.h"

namespace {

void* Throwing(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* NonThrowing(std::size_t size) noexcept {
  if (size > UINT32_MAX) return nullptr;
  return MMemAlloc(nullptr, static_cast<MDWord>(size ? size : 1));
}

}  // namespace

void* operator new(std::size_t size) { return Throwing(size); }
void* operator new[](std::size_t size) { return Throwing(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NonThrowing(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NonThrowing(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
