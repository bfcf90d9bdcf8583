#include "scratch_files.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

fs::path make_new_directory(const std::string& prefix, const fs::path& parent) {
    const fs::path folder = parent.empty() ? fs::temp_directory_path() : parent;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path path = folder / (prefix + std::to_string(random()));
        if (fs::create_directory(path)) return path;
    }
    throw std::runtime_error("no new directory could be made");
}

fs::path memory_folder() {
#ifndef _WIN32
    std::error_code ignored;
    if (fs::is_directory("/dev/shm", ignored)) return "/dev/shm";
#endif
    return fs::temp_directory_path();
}

ScratchDirectory::ScratchDirectory(const fs::path& parent)
    : path(make_new_directory("relabel-test-", parent)) {}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
#ifdef _WIN32
    // Windows removes no read-only file, and reaches no name past MAX_PATH but in the long
    // form. Nothing here may throw: an error ends the walk, and what is left stays.
    const fs::path whole = L"\\\\?\\" + path.wstring();
    for (fs::recursive_directory_iterator at(whole, ignored), end; !ignored && at != end;
         at.increment(ignored))
        ::SetFileAttributesW(at->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(whole, ignored);
#else
    fs::remove_all(path, ignored);
#endif
}

std::string ScratchDirectory::name(const std::string& leaf) const {
    std::u8string utf8 = (path / path_of(leaf)).u8string();
    return {utf8.begin(), utf8.end()};
}

fs::path path_of(const std::string& utf8_name) {
    return {std::u8string(utf8_name.begin(), utf8_name.end())};
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool wait_for_file(const fs::path& path, const std::string& bytes, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (read_file(path) != bytes) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
