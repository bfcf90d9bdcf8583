// The console dialogue: fixed messages out, typed names and the closing Enter in. Both
// directions follow the text rules of listings: CR LF line ends out, CR dropped and Ctrl-Z
// ending the input on the way in.
#pragma once

#include <string>
#include <string_view>

struct Console {
    bool input_ended = false;    // end of input or Ctrl-Z seen: every later read gives nothing
    int input_failure = 0;       // the system's code for why a read of standard input failed,
                                 // which ended it too; 0 while none has
    bool output_failed = false;  // a write to standard output failed
    int output_failure = 0;      // the system's code for why the first such write failed
};

inline constexpr std::string_view kInputFile = "Input file: ";
inline constexpr std::string_view kGiveInputName = "Give input name: ";
inline constexpr std::string_view kCantOpen = "Can't open file: ";
inline constexpr std::string_view kCantRead = "Can't read file: ";
inline constexpr std::string_view kInputChanged = "Input changed: ";
inline constexpr std::string_view kOutputFile = "Output file: ";
inline constexpr std::string_view kGiveOutputName = "Give output name: ";
inline constexpr std::string_view kCantCreate = "Can't open/create file: ";
inline constexpr std::string_view kCantWrite = "Can't write file: ";
// "Succes" with one s is how relabel has always spelt it: the words are the program's fixed
// text, which users and scripts match, so it is never corrected.
inline constexpr std::string_view kClosingPrompt = "Succes. Please press enter: ";
inline constexpr std::string_view kFailurePrompt = "Please press enter: ";
inline constexpr std::string_view kAbnormalEnd = "\nAbnormal program termination\n";

// The console stream a message goes to.
enum class ConsoleStream {
    Output,  // standard output: the dialogue and every message of an ordinary ending
    Error,   // standard error: what is shown when the run cannot go on as usual
};

// Writes `text` to `stream`, every LF as CR LF, and nothing more: a prompt, which the typed
// answer follows on the same line, or a text that holds its own line ends. Allocates nothing,
// so it serves when memory is gone.
void say_text(Console& console, std::string_view text,
              ConsoleStream stream = ConsoleStream::Output);

// Writes `text`, then `name`, then a line end to `stream`, every LF as CR LF. Allocates nothing.
void say_line(Console& console, std::string_view text, std::string_view name = {},
              ConsoleStream stream = ConsoleStream::Output);

// Returns the name typed up to the next LF, CR dropped, nothing trimmed, in the form names
// have inside relabel (name_from_input); empty at the end.
std::string read_name(Console& console);

// Waits for the closing Enter; returns at once at the end of the input, and where nobody can
// reach the console typed at (input_out_of_reach). At a terminal it takes
// the whole line typed, so that nothing typed there reaches the shell afterwards; from a pipe
// or a file it takes one character, so that runs sharing one input each take their own.
void wait_for_enter(Console& console);
