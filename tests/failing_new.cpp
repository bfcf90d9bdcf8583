// Preloaded into the program by a test: the first allocation through operator new of at least
// RELABEL_FAIL_NEW_FROM bytes fails, as at the end of memory, and every other one succeeds, so
// that memory is seen to run out at a chosen allocation of the program's own.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> failed{false};

std::size_t fail_from() {
    static const std::size_t from = [] {
        const char* text = std::getenv("RELABEL_FAIL_NEW_FROM");
        return text != nullptr ? std::strtoull(text, nullptr, 10) : SIZE_MAX;
    }();
    return from;
}

}  // namespace

void* operator new(std::size_t size) {
    if (size >= fail_from() && !failed.exchange(true)) throw std::bad_alloc();
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void* operator new[](std::size_t size) { return operator new(size); }

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
