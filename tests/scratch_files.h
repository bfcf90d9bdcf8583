// Scratch folders and whole files for the tests: the bottom of their support, on the standard
// library and the system's own calls alone, so that the system layer's tests can use it too.
#pragma once

#include <filesystem>
#include <string>

// Makes a new, empty directory in `parent` (the system's temporary folder by default); its name
// starts with `prefix`.
std::filesystem::path make_new_directory(const std::string& prefix,
                                         const std::filesystem::path& parent = {});

// A folder whose files live in memory where the system has one (/dev/shm), else the temporary
// folder: for files of hundreds of megabytes, which a nearly full disk must not fail.
std::filesystem::path memory_folder();

// A fresh, empty directory, removed with everything in it when the object goes: hidden,
// read-only and long-named files too.
struct ScratchDirectory {
    std::filesystem::path path;
    // In `parent` when one is given, else in the system's temporary folder.
    explicit ScratchDirectory(const std::filesystem::path& parent = {});
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // The full name of `leaf` in the directory as relabel holds names: UTF-8 bytes.
    std::string name(const std::string& leaf) const;
};

// The path of a file name given as UTF-8 bytes, on every system.
std::filesystem::path path_of(const std::string& utf8_name);

// The bytes of the file at `path`; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Makes the file at `path` hold exactly `bytes`.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Waits until `path` holds exactly `bytes`; false when `seconds` pass first.
bool wait_for_file(const std::filesystem::path& path, const std::string& bytes, int seconds = 20);
