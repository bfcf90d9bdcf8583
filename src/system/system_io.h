// The only door to the operating system: the command line, files, the console streams, the
// random source and the events that end a run from outside. Kept by system_io_posix.cpp on
// POSIX systems and by the *_win32.cpp files on Windows, chosen by the build; both keep every
// promise written here, and nothing above this header knows which system it runs on.
//
// Files and streams are named by descriptors: small numbers, kStandardInput, kStandardOutput
// and kStandardError for the console streams, others for files this layer opened. An exit
// action (see on_exit_event) may call only write_to and truncate_file, on a file's
// descriptor, and last_failure: those three allocate nothing and take no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Prepares the process; called first, before any file is opened. A closed standard stream is
// occupied by the null device, read-only, so that no file opened later takes its place and
// receives console text, while a write to it still fails. A broken pipe and a file grown to
// the size limit the user set become ordinary write failures instead of ending the process.
// Events that end a run from outside are watched from now on; until an exit action is set they
// end the process as the system would. Returns false when a closed standard stream could not
// be occupied: the caller must then open no file.
bool prepare_process();

// Returns the program's arguments after its name, as the user wrote them, as byte strings
// (UTF-8 where the system's own names are not bytes). Wildcards are never expanded.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Returns a descriptor open for reading from the start of the named file, or -1 when it is
// missing, unreadable, a directory, or the name is empty.
int open_for_reading(const std::string& name);

// Returns a descriptor open for writing at the start of the named file, created when missing;
// an existing file keeps its bytes and attributes until truncate_file cuts it. -1 on failure
// (an empty name, a directory, a folder that does not exist, no permission).
int open_for_writing(const std::string& name);

// True when `fd` is open on a pipe that no name in the file system reaches (standard input's,
// one reached through /dev/fd/N): opening the name that reached it gives the same pipe, read
// on from where the last reader stopped, never its bytes from the start. False for a named
// FIFO, and on systems where no name reaches such a pipe (Windows).
bool is_unnamed_pipe(int fd);

// Returns the folder for temporary files: the TMPDIR environment variable's when set and not
// empty, else /tmp. Empty on Windows, which has no use for one here.
std::string temporary_folder();

// Returns a descriptor open for reading and writing on a new empty file in `folder` that no name
// reaches (made without one, or its name removed before this returns), gone once closed or the
// process ends; -1 on failure, with last_failure telling why. Always -1 on Windows.
int open_unnamed_file(const std::string& folder);

// Moves the position of the next read of the disk file `fd` back to its start; false when
// that fails, with last_failure telling why. Always false on Windows.
bool rewind_file(int fd);

// Returns false when closing reported an error (for an output file: data may be lost).
bool close_file(int fd);

// Returns a descriptor on the file `name` denotes, by any spelling of its path or a link, that
// reads and writes nothing and serves same_file alone (and close_file); no wait on a pipe or a
// device. -1 when `name` denotes nothing.
int open_for_identity(const std::string& name);

// True when both descriptors are open on the one same file; also for two files on disks that
// the system gives no means to tell apart, which must then be taken for one.
bool same_file(int fd, int other);

// True when `fd` is open on a file stored on a disk, as opposed to a terminal or console, a
// pipe or a device; also when the system tells no more than that it is on a disk.
bool is_regular_file(int fd);

// True when `fd` is open on something that keeps what is written to it, where another opening
// reads it back or writes over it: a disk file (as is_regular_file tells it), or a disk itself
// (a block device, a volume), unlike a terminal, a pipe or any other device.
bool is_storage(int fd);

// True when `fd` is open on a pipe, named or not, or a socket: what is written there goes to
// another program.
bool is_pipe(int fd);

// True when the console this program talks to was made for it alone and goes when it ends
// (a window opened by starting the program from the desktop), and standard input is typed
// there: a message left there at the end could not be read, and Enter can be pressed. Not
// where nobody sees the window (started hidden, or in a session no user sees). Never on
// systems without such consoles.
bool console_is_ours_alone();

// True when standard input is a console that nobody can see or reach (made without a window,
// started hidden, in a session no user sees): Enter can never be pressed there. Never on
// systems without such consoles.
bool input_out_of_reach();

// True when `fd` is a terminal (a console), where a person types whole lines.
bool is_terminal(int fd);

// Returns the number of bytes read, 0 at the end of the file, -1 on a read error. Interrupted
// reads are retried; at a console, an interrupt that the user typed is never taken for the
// end of the input.
std::ptrdiff_t read_from(int fd, char* into, std::size_t capacity);

// Returns a name read from standard input, as `bytes`, in the form names have inside relabel.
// On Windows, bytes from a pipe or a file that are not UTF-8 are taken as text in the code page
// the console types in (the system's ANSI code page without a console, or on one made without a
// window, whose code page nobody chose) and become UTF-8; typed
// at a console, or UTF-8 already, they stay; every double quote, which no Windows name can
// hold, goes, with the blanks outside the quotes at either end. Elsewhere names are bytes and
// stay as they are.
std::string name_from_input(std::string bytes);

// Writes [bytes, bytes + count), going on after interrupted and partial writes. Returns true
// when every byte was written; otherwise false, with `*written` (when given) set to the number
// of bytes the file took before the failure, on every system. A write that takes nothing is
// a failure, never retried for ever. On Windows, standard output and standard error redirected
// to a file or a pipe take text in the code page the console shows (all-ASCII text as it is),
// with `*written` counting the bytes of the characters taken whole. Safe in an exit action.
bool write_to(int fd, const char* bytes, std::size_t count, std::size_t* written = nullptr);

// Cuts the file open for writing at `fd` to `size` bytes; false when that fails. The position
// of the next write does not move. Safe in an exit action.
bool truncate_file(int fd, std::uint64_t size);

// The system's code for why the latest call of this layer on the calling thread that failed
// (opening, reading, writing, cutting or closing a file) did so; 0 while none has failed on
// that thread. A failure on another thread does not show here, except on Windows when the
// process found no thread-local slot to spare as it started: one code then serves every thread,
// and another thread's later failure replaces it. Read it at once, before another call can
// fail. Safe in an exit action.
int last_failure();

// Writes the system's own words for `failure` (a code from last_failure: a file missing,
// access denied, a directory, a full disk...), in the user's language where the system has
// them, as UTF-8 without a line end, into [into, into + capacity), and returns how many bytes
// it wrote; cut short to fit, between two characters, never inside one. Allocates nothing.
std::size_t describe_failure(int failure, char* into, std::size_t capacity);

// Fills [into, into + bytes) with bytes from the system's random source, fit for secrets;
// false when the system has none to give.
bool fill_random(void* into, std::size_t bytes);

// A thread started by start_thread; kept by the caller until join_thread returns.
struct SystemThread {
    std::uintptr_t handle = 0;  // the system's name for the thread
    void (*work)(void* argument) = nullptr;
    void* argument = nullptr;
};

// Runs `work(argument)` on a new thread, where no signal or event that ends a run is ever
// handled, so that those keep reaching the flow that holds them back (hold_exit_events);
// false when the system gives no thread, and then nothing runs.
bool start_thread(SystemThread& thread, void (*work)(void* argument), void* argument);

// Waits until the thread started as `thread` has ended.
void join_thread(SystemThread& thread);

// Sleeps while `word` holds `value`, until wake_word is called on it; may also return for no
// reason, so callers look again.
void wait_on_word(const std::atomic<std::uint32_t>& word, std::uint32_t value);

// Wakes every thread sleeping on `word` in wait_on_word.
void wake_word(std::atomic<std::uint32_t>& word);

// Asks that [memory, memory + bytes), aligned to kHugePage, be backed by huge pages where the
// system has them: lookups all over a large table then miss the address translation cache
// far less often. Only a hint; nothing fails when it is not taken.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
void advise_huge_pages(void* memory, std::size_t bytes);

// What to do when the run is ended from outside (an interrupt, a termination or a hangup, a
// console closed), before the process ends as that event ends it. Called at most once, while
// the exit events are held, so it may only do what is safe there (see the top of this file).
using ExitAction = void (*)(void* argument);

// From now on an event that ends the run calls `action(argument)` first; a null action stops
// that. The pair is set and cleared as one: an event never sees a new action with an old
// argument, nor an action without its argument. An event that the process was started
// ignoring stays ignored: a run meant to outlive its console, say, ignores the console's
// closing.
void on_exit_event(ExitAction action, void* argument);

// Holds those events back while a writer's buffer is written or moved, so that the action
// never sees a half-changed buffer nor writes a block twice; an event that comes meanwhile is
// acted on at the release. Calls nest: the events are held until the last release matches the
// first hold.
void hold_exit_events();
void release_exit_events();
