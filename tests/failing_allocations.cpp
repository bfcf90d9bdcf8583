/*
 * Replaces the global operator new and delete so that every allocation passes through allocate,
 * which asks must_fail before taking memory from malloc or aligned_alloc; every delete form hands
 * it back with free. A test arms failures with fail_allocations_from and reads the counts
 * afterwards. The threshold fail_from is the one piece of shared state whose store publishes the
 * others. In once mode, the first allocation that fails disarms the threshold itself.
 */
#include "failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// A threshold of kNever lets every smaller size through, and it is how the code disarms.
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

std::atomic<std::size_t> fail_from{kNever};
std::atomic<bool> fail_once{false};
std::atomic<std::size_t> failures{0};
std::atomic<std::size_t> first_failure_size{0};

// True when this allocation must fail. Of two threads asking at once while only one failure is
// armed, one fails.
bool must_fail(std::size_t size) {
    std::size_t from = fail_from.load(std::memory_order_acquire);
    if (size < from) return false;
    // In once mode, only the thread whose exchange moves the threshold from the value it loaded to
    // kNever fails. For example, two threads ask for 64 bytes against a threshold of 16: both load
    // 16, one exchange wins, and the other finds kNever and succeeds.
    if (fail_once.load(std::memory_order_relaxed) &&
        !fail_from.compare_exchange_strong(from, kNever, std::memory_order_acq_rel))
        return false;
    // Every failure counts, and only the one that takes the count from zero records its size.
    if (failures.fetch_add(1, std::memory_order_relaxed) == 0)
        first_failure_size.store(size, std::memory_order_relaxed);
    return true;
}

// Null when the allocation fails, armed or not.
void* allocate(std::size_t size, std::size_t alignment) {
    if (must_fail(size)) return nullptr;
    if (size == 0) size = 1;  // every allocation is a distinct address
    // The plain forms pass alignment 0, so they take this path.
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return std::malloc(size);
    // Rounds the size up to a multiple of the alignment, for example 40 bytes at alignment 32
    // becomes 64.
    size = (size + alignment - 1) / alignment * alignment;  // as aligned_alloc needs
    return std::aligned_alloc(alignment, size);
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
    void* memory = allocate(size, alignment);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

// The counts and the once flag are stored before the threshold's release store. A thread that sees
// the new threshold therefore also sees them cleared.
void fail_allocations_from(std::size_t size, bool once) {
    failures.store(0);
    first_failure_size.store(0);
    fail_once.store(once);
    fail_from.store(size, std::memory_order_release);
}

void stop_failing_allocations() { fail_from.store(kNever, std::memory_order_release); }

std::size_t failed_allocations() { return failures.load(); }

std::size_t first_failed_size() { return first_failure_size.load(); }

// Every form the program or the libraries may call, so that no memory is taken by one family
// and given back to another (which the address sanitizer reports).
void* operator new(std::size_t size) { return allocate_or_throw(size, 0); }
void* operator new[](std::size_t size) { return allocate_or_throw(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}

// One free serves every form, since memory from both malloc and aligned_alloc is given back with
// it.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
