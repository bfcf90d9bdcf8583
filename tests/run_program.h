// Runs the built relabel as a user would, in a directory of its own, and reports what it
// printed and how it ended.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scratch_files.h"

struct Launch {
    std::vector<std::string> arguments;   // after the program's name
    std::string standard_input;           // bytes typed at the console
    std::filesystem::path directory;      // the working directory
    std::size_t address_space_limit = 0;  // bytes; 0 leaves it unlimited
    bool hangup_ignored = false;          // started with SIGHUP ignored, as nohup does
    bool output_unread = false;           // standard output is a pipe that nobody reads
    bool interactive = false;             // standard input and output are pipes to the test
    bool terminal = false;                // standard input is a pseudo-terminal the test types at
    std::string standard_output_to;       // a file for standard output instead of the capture
    std::string standard_input_from;      // POSIX: what standard input is opened on in place
                                          // of the typed bytes (a directory, whose reads fail)
    int closed_streams = 0;               // bit n set: started with descriptor n (0-2) closed
    bool same_console = false;            // Windows: the program shares the test's console
    bool console_input = false;           // Windows: ...and reads what is typed there
    std::size_t file_size_limit = 0;      // bytes a file may grow to, as `ulimit -f` sets it;
                                          // 0 leaves it unlimited
    bool without_null_device = false;     // POSIX: started where /dev is empty, as in a bare
                                          // container (a mount namespace of its own)
    std::string temporary_folder;         // POSIX: the TMPDIR it is given, when not empty
};

// A launch with the given arguments, typed input and working directory, all else default.
Launch launch_in(const std::filesystem::path& directory, std::vector<std::string> arguments,
                 std::string typed = "");

// The exit status of a launch that could not set up what it asked for (a mount namespace).
inline constexpr int kNoPrivateDevices = 125;

struct Finished {
    int exit_status = -1;  // -1 when ended by a signal
    int signal = 0;        // the signal that ended it, or 0
    std::string standard_output;
    std::string standard_error;
    long peak_kib = 0;  // peak resident memory
};

#ifdef _WIN32
using ProcessId = void*;  // the process's handle
#else
using ProcessId = int;  // pid_t
#endif

struct Started {
    ProcessId pid;
    std::filesystem::path capture;  // where its standard output and error are kept
    int keyboard = -1;              // interactive or terminal: where the test types
    int screen = -1;                // interactive: read end of its standard output
    int unread = -1;                // interactive or terminal: its standard input, for what it
                                    // left unread (non-blocking at a terminal); the caller
                                    // closes it
};

// Starts relabel and returns at once. On Windows only the arguments, the typed input, the
// directory, standard_output_to, same_console and console_input are taken.
Started start_program(const Launch& launch);

// Waits for a started relabel to end.
Finished wait_program(const Started& started);

// Starts relabel and waits for it.
Finished run_program(const Launch& launch);

// Reads the screen of an interactive run until `wanted` has appeared; returns all it read,
// or what it had when `seconds` passed or the program closed its output.
std::string read_screen_until(const Started& started, const std::string& wanted, int seconds = 20);

// Opens a FIFO for writing once the program has opened it for reading; -1 after `seconds`.
int open_fifo_for_writing(const std::filesystem::path& fifo, int seconds = 20);
