#include "run_program.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

fs::path make_new_directory(const std::string& prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path path = fs::temp_directory_path() / (prefix + std::to_string(random()));
        if (fs::create_directory(path)) return path;
    }
    throw std::runtime_error("no new directory could be made");
}

ScratchDirectory::ScratchDirectory() : path(make_new_directory("relabel-test-")) {}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

fs::path path_of(const std::string& utf8_name) {
    return {std::u8string(utf8_name.begin(), utf8_name.end())};
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    return bytes;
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

Launch launch_in(const fs::path& directory, std::vector<std::string> arguments, std::string typed) {
    Launch launch;
    launch.arguments = std::move(arguments);
    launch.standard_input = std::move(typed);
    launch.directory = directory;
    return launch;
}
