// Preloaded into typvue to make every allocation of 1 KiB or more fail, as it would when
// memory runs out. Small allocations still succeed, so the C runtime starts normally.
#include <cstddef>

extern "C" void* __libc_malloc(std::size_t size);

extern "C" void* malloc(std::size_t size) {
    return size >= 1024 ? nullptr : __libc_malloc(size);
}
