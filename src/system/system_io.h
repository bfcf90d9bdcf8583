// The only place that talks to the operating system: the command line, files, the console
// streams, the random source and the events that end a run from outside. One implementation
// file per system (system_io_posix.cpp), chosen by the build; nothing above knows which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Returns the program's arguments after its name, as the user wrote them, as byte strings.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Opens each standard descriptor (0, 1, 2) that is closed on /dev/null, so that no file opened
// later takes its number and receives the console's text. Read-only, so that a write to a
// closed standard output or error still fails as it did.
void occupy_closed_standard_streams();

// Returns a descriptor open for reading, or -1 when the file is missing, unreadable or a directory.
int open_for_reading(const std::string& name);

// Returns a descriptor open for writing on the file, created or truncated; -1 on failure.
int create_for_writing(const std::string& name);

// Returns false when closing reported an error (for an output file: data may be lost).
bool close_file(int fd);

// True when `name` denotes the same file as the open descriptor `fd` (links, other spellings).
bool names_same_file(int fd, const std::string& name);

// True when `fd` is a terminal, where a person types whole lines.
bool is_terminal(int fd);

// Returns the number of bytes read, 0 at the end of the file, -1 on a read error; retries
// interrupted reads.
std::ptrdiff_t read_from(int fd, char* into, std::size_t capacity);

// Returns false unless every byte was written; retries interrupted and partial writes. Sets
// `*written`, when given, to the number of bytes that were written.
bool write_to(int fd, const char* bytes, std::size_t count, std::size_t* written = nullptr);

// Cuts the file open for writing at `fd` to `size` bytes; false when that fails.
bool truncate_file(int fd, std::uint64_t size);

// Fills [into, into + bytes) with bytes from the system's random source, fit for secrets;
// false when the system has none to give.
bool fill_random(void* into, std::size_t bytes);

// Asks that [memory, memory + bytes), aligned to kHugePage, be backed by huge pages where the
// system has them: lookups all over a large table then miss the address translation cache
// far less often. Only a hint; nothing fails when it is not taken.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
void advise_huge_pages(void* memory, std::size_t bytes);

// Makes a broken pipe an ordinary write error instead of a silent end of the process.
void ignore_broken_pipe();

// What to do when the run is ended from outside (an interrupt, a termination or a hangup
// signal), before the process ends as that event ends it. Called at most once, with every
// such event held, so it may only do what is safe there: write to a descriptor, no memory.
using ExitAction = void (*)(void* argument);

// From now on an event that ends the run calls `action(argument)` first; a null action stops
// that. An event the caller chose to ignore (nohup, say) stays ignored.
void on_exit_event(ExitAction action, void* argument);

// Holds those events back while a writer's buffer is written or moved, so the action never
// sees a half-changed buffer nor writes a block twice. Calls nest.
void hold_exit_signals();
void release_exit_signals();
