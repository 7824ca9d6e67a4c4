// Counts the bytes a piece of code allocates with new, so a test can tell work that grows
// with the square of its input (each step copying what it built so far) from work that grows
// with the input, without timing anything. It replaces the global operator new and delete:
// include it in exactly one source file of a test program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace alloccount
{

inline std::atomic<bool> counting{false};
inline std::atomic<size_t> bytes{0};

// Bytes allocated while f runs (in this and any other thread).
template <class F> size_t during(F &&f)
{
    bytes = 0;
    counting = true;
    try {
        f();
    } catch (...) {
        counting = false;
        throw;
    }
    counting = false;
    return bytes;
}

} // namespace alloccount

// The replacements pair malloc with free; GCC cannot tell once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t n)
{
    if (alloccount::counting.load(std::memory_order_relaxed)) alloccount::bytes += n;
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Every other plain form goes through the same pair, so no block crosses between
// allocators (the sanitizers check that).
void *operator new[](std::size_t n)
{
    return operator new(n);
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    return operator new(n, std::nothrow);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
