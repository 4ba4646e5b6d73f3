/*
 * Counts allocations and lock calls made on threads marked as audio threads, by standing in for
 * the global operators and pthread functions the whole binary uses. AudioThreadScope sets a
 * per-thread flag; each replaced function checks it, adds to a shared atomic counter if it is set,
 * then passes the call on to the real allocator or lock. Nothing is blocked or reported here: a
 * test resets the counters, runs its audio code inside a scope, then reads the totals.
 */
#include "RealtimeGuard.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMBREL_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define LUMBREL_THREAD_SANITIZER 1
#endif

#if LUMBREL_THREAD_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace
{
thread_local bool onAudioThread = false;
// Constant-initialised, so they are ready even when another file's static constructor allocates or
// locks first.
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

void countAllocation()
{
    // Relaxed is enough: only the total matters, and no other data is published through it.
    if (onAudioThread)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

#if LUMBREL_THREAD_SANITIZER
// ThreadSanitizer links its own operator new whole; its allocator hook sees every
// allocation instead, malloc included.
void onMalloc (const volatile void*, std::size_t) { countAllocation(); }
void onFree (const volatile void*) {}
// A namespace-scope initialiser, so that the hooks go in at start-up without a call from any test.
// They are installed as a pair, hence the empty onFree.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
#else
// Counts first, so a failed attempt counts too. Only operator new leads here: in this branch a
// direct malloc is not counted.
void* allocate (std::size_t size, std::size_t alignment = 0) noexcept
{
    countAllocation();
    // malloc (0) may return null, which allocateOrThrow would take for a failure and throw.
    if (size == 0)
        size = 1;
    // posix_memalign refuses alignments such as 0 or 2, and malloc already meets these. Where
    // max_align_t needs 16, a request for 16 goes to malloc and one for 64 goes on below.
    if (alignment <= alignof (std::max_align_t))
        return std::malloc (size);
    void* p = nullptr;
    return posix_memalign (&p, alignment, size) == 0 ? p : nullptr;
}

void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
{
    if (void* p = allocate (size, alignment))
        return p;
    throw std::bad_alloc();
}
#endif

void countLock()
{
    if (onAudioThread)
        locks.fetch_add (1, std::memory_order_relaxed);
}

// The next definition of a libc function: ThreadSanitizer's interceptor when this binary
// carries one (clang links it statically, as __interceptor_<name>), otherwise libc's.
template <typename Function>
Function next (Function interceptor, const char* name)
{
    if (interceptor != nullptr)
        return interceptor;
    // RTLD_NEXT skips this binary's own definition; a default lookup could find the wrapper itself
    // and recurse for ever.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

namespace lumbrel::test
{
AudioThreadScope::AudioThreadScope() { onAudioThread = true; }
// A flag, not a depth: scopes must not nest on one thread, as the inner one's end would stop the
// counting for both.
AudioThreadScope::~AudioThreadScope() { onAudioThread = false; }

RealtimeViolations realtimeViolations() { return { allocations.load(), locks.load() }; }

void resetRealtimeViolations()
{
    allocations = 0;
    locks = 0;
}
} // namespace lumbrel::test

#if ! LUMBREL_THREAD_SANITIZER
// Every form of new, so that a sanitizer runtime's own operator new is not linked beside these.
void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, static_cast<std::size_t> (a)); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, static_cast<std::size_t> (a)); }
// One free serves every form, since malloc and posix_memalign memory are both released by it.
// Deletes are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
#endif

// The locks an audio thread could block on: std::mutex, juce::CriticalSection and
// juce::ReadWriteLock all end in these.
extern "C"
{
    // Weak, so that without ThreadSanitizer these link as null addresses and next() falls back to
    // dlsym.
    int __interceptor_pthread_mutex_lock (pthread_mutex_t*) __attribute__ ((weak));
    int __interceptor_pthread_mutex_trylock (pthread_mutex_t*) __attribute__ ((weak));
    int __interceptor_pthread_rwlock_rdlock (pthread_rwlock_t*) __attribute__ ((weak));
    int __interceptor_pthread_rwlock_wrlock (pthread_rwlock_t*) __attribute__ ((weak));

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        // Looked up once, on the first call from any thread, then reused.
        static const auto real = next (__interceptor_pthread_mutex_lock, "pthread_mutex_lock");
        countLock();
        return real (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        static const auto real = next (__interceptor_pthread_mutex_trylock, "pthread_mutex_trylock");
        // An attempt counts even when it returns EBUSY without waiting.
        countLock();
        return real (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        static const auto real = next (__interceptor_pthread_rwlock_rdlock, "pthread_rwlock_rdlock");
        // Readers count as well: they wait while a writer holds the lock.
        countLock();
        return real (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        static const auto real = next (__interceptor_pthread_rwlock_wrlock, "pthread_rwlock_wrlock");
        countLock();
        return real (l);
    }
}
