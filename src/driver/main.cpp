// relabel: numbers the lines of a listing that its operands name, and writes the listing
// again with those labels. This file holds the dialogue, the files and the run's one way out;
// the passes themselves run in relabel_listing.
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "exit_status.h"
#include "label_table.h"
#include "output_writer.h"
#include "run.h"
#include "system_io.h"

namespace {

// Everything the run owns, so that any ending can flush and close what is open.
struct Run {
    LabelTable table;
    Console console;
    std::string input_name;
    std::string output_name;
    int input_fd = -1;
    std::string_view input_refused;  // why an input opened again was refused, in relabel's words
    OutputWriter output;
    bool output_open = false;
};

// How the run ends: the status, and the message and name to show for a failure, with why.
struct Ending {
    ExitStatus status = ExitStatus::Success;
    std::string_view message;
    std::string_view name;
    int failure = 0;          // the system's code for why, when a system call failed
    std::string_view reason;  // relabel's own words for why, when none did
};

// A failure that the latest failed system call explains.
Ending failed(ExitStatus status, std::string_view message, std::string_view name) {
    return {status, message, name, last_failure(), {}};
}

// Why a later pass was not the first pass's listing, in words.
std::string_view describe_change(ListingChange change) {
    switch (change) {
        case ListingChange::Longer:
            return "it is longer than when it was first read";
        case ListingChange::Shorter:
            return "it is shorter than when it was first read";
        case ListingChange::MoreLines:
            return "it has more lines than when it was first read";
        case ListingChange::FewerLines:
            return "it has fewer lines than when it was first read";
        case ListingChange::OtherBytes:
        case ListingChange::None:
            break;
    }
    return "its bytes differ from those first read";
}

// Relabel's own words for a name with a NUL byte in it, which the system would take for its
// end, opening a file of another name: no file has that name.
constexpr std::string_view kNulInName = "a file name cannot hold a NUL byte";

bool holds_nul(const std::string& name) { return name.find('\0') != std::string::npos; }

// Why the open file `fd` cannot be the input, in relabel's words, or nothing: it is the
// regular file or the pipe that standard output or standard error goes to, which holds (or
// hands its reader) relabel's own words, never a listing. A terminal or a device is the user's
// choice, and the file standard input comes from receives nothing of relabel's.
std::string_view console_words_in(int fd) {
    if ((is_regular_file(kStandardOutput) || is_pipe(kStandardOutput)) &&
        same_file(fd, kStandardOutput))
        return "it is where standard output goes";
    if ((is_regular_file(kStandardError) || is_pipe(kStandardError)) &&
        same_file(fd, kStandardError))
        return "it is where standard error goes";
    return {};
}

// True when `name` denotes the open input file: the same name, or the same file reached
// another way (another spelling of the path, a link).
bool is_the_input(const Run& run, const std::string& name) {
    return name == run.input_name || names_same_file(run.input_fd, name);
}

// True when the open file `fd` must not receive the listing: it is the input, or the regular
// file or the pipe of a console stream: standard output and standard error write there, where
// console text and listing lines would overwrite each other or be read as one, and standard
// input reads typed names and the closing Enter from there, which the listing would become
// (and a pipe nobody else reads never takes a listing longer than it holds). A terminal or a
// device as the output is the user's choice, and so is any other pipe.
bool is_not_for_the_output(const Run& run, int fd) {
    if (same_file(fd, run.input_fd)) return true;
    for (int console : {kStandardInput, kStandardOutput, kStandardError})
        if ((is_regular_file(console) || is_pipe(console)) && same_file(fd, console)) return true;
    return false;
}

// Closes the input and opens it again by name, for the next pass, which must read the same
// listing as the first. False when that fails.
bool reopen_input(void* run_address, ByteSource& source) {
    Run& run = *static_cast<Run*>(run_address);
    close_file(run.input_fd);
    run.input_fd = open_for_reading(run.input_name);
    if (run.input_fd < 0) return false;
    // The name may denote another file by now: checked again on the file it opened.
    run.input_refused = console_words_in(run.input_fd);
    if (!run.input_refused.empty()) return false;
    source = file_source(run.input_fd);
    return true;
}

// Writes the completed lines still buffered and closes the output; says why when either fails.
// Allocates nothing.
Ending close_output(Run& run) {
    bool written = flush_writer(run.output);
    on_exit_event(nullptr, nullptr);
    run.output_open = false;
    bool closed = close_file(run.output.sink.fd);
    if (!written)
        return {ExitStatus::WriteFailed, kCantWrite, run.output_name, run.output.sink.failure, {}};
    if (!closed) return failed(ExitStatus::WriteFailed, kCantWrite, run.output_name);
    return {};
}

// Gets the input's name, from the first argument or typed, and opens the input; a name with a
// NUL byte, or a file that holds the console's words, is refused.
Ending open_input(Run& run, const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        run.input_name = arguments[0];
        say_line(run.console, kInputFile, run.input_name);
    } else {
        say_text(run.console, kGiveInputName);
        run.input_name = read_name(run.console);
    }
    if (holds_nul(run.input_name))
        return {ExitStatus::InputFailed, kCantOpen, run.input_name, 0, kNulInName};
    run.input_fd = open_for_reading(run.input_name);
    if (run.input_fd < 0) return failed(ExitStatus::InputFailed, kCantOpen, run.input_name);
    // Checked on the open file, whatever name reached it (/dev/stdout, a link, the path).
    if (std::string_view refused = console_words_in(run.input_fd); !refused.empty())
        return {ExitStatus::InputFailed, kCantOpen, run.input_name, 0, refused};
    return {};
}

Ending relabel(Run& run, const std::vector<std::string>& arguments) {
    if (Ending opened = open_input(run, arguments); opened.status != ExitStatus::Success)
        return opened;

    // The second argument is tried once; a name for the input itself, or for the file the
    // console text goes to, is asked for again.
    bool first_time = true;
    int output_fd = -1;
    while (output_fd < 0) {
        if (arguments.size() > 1 && first_time) {
            run.output_name = arguments[1];
            if (!is_the_input(run, run.output_name))
                say_line(run.console, kOutputFile, run.output_name);
        } else {
            say_text(run.console, kGiveOutputName);
            run.output_name = read_name(run.console);
        }
        first_time = false;
        if (holds_nul(run.output_name))
            return {ExitStatus::OutputUnopened, kCantCreate, run.output_name, 0, kNulInName};
        if (is_the_input(run, run.output_name)) continue;
        output_fd = open_for_writing(run.output_name);
        if (output_fd < 0) return failed(ExitStatus::OutputUnopened, kCantCreate, run.output_name);
        // Checked again on the open file, which no rename or link made since can change, and
        // only then emptied, so that relabel never cuts the file it is about to read. A
        // terminal, pipe or device has nothing to empty.
        if (is_not_for_the_output(run, output_fd)) {
            close_file(output_fd);
            output_fd = -1;
        } else if (is_regular_file(output_fd) && !truncate_file(output_fd, 0)) {
            Ending cant_create = failed(ExitStatus::OutputUnopened, kCantCreate, run.output_name);
            close_file(output_fd);
            return cant_create;
        }
    }
    open_writer(run.output, file_sink(output_fd));
    run.output_open = true;
    on_exit_event(write_completed_lines, &run.output);

    ListingChange change = ListingChange::None;
    switch (relabel_listing({file_source(run.input_fd), reopen_input, &run}, run.table, run.output,
                            &change)) {
        case RunEnd::Done:
            break;
        case RunEnd::CannotReopen:
            if (!run.input_refused.empty())
                return {ExitStatus::InputFailed, kCantOpen, run.input_name, 0, run.input_refused};
            return failed(ExitStatus::InputFailed, kCantOpen, run.input_name);
        case RunEnd::ReadFailed:
            return failed(ExitStatus::InputFailed, kCantRead, run.input_name);
        case RunEnd::Changed:
            return {ExitStatus::InputFailed, kInputChanged, run.input_name, 0,
                    describe_change(change)};
        case RunEnd::WriteFailed:
            return {
                ExitStatus::WriteFailed, kCantWrite, run.output_name, run.output.sink.failure, {}};
    }
    // Only an output written whole and closed is a success: a write error that the system
    // reports at the close must not come after the closing prompt.
    if (Ending closed = close_output(run); closed.status != ExitStatus::Success) return closed;

    say_text(run.console, kClosingPrompt);
    wait_for_enter(run.console);
    return {};
}

// Says on standard error why `name` failed, as "relabel: NAME: REASON", in the system's words
// for `failure` or else in `reason`; nothing when neither is known. Allocates nothing.
void explain(Console& console, std::string_view name, int failure, std::string_view reason) {
    char words[256];
    if (failure != 0) reason = {words, describe_failure(failure, words, sizeof words)};
    if (reason.empty()) return;
    say_text(console, "relabel: ", ConsoleStream::Error);
    say_text(console, name, ConsoleStream::Error);
    say_line(console, ": ", reason, ConsoleStream::Error);
}

// The one way out: keeps every completed output line, closes what is open, and shows the
// failure: its fixed message on standard output, and why on standard error. Allocates
// nothing, so it also serves when memory has run out.
ExitStatus finish(Run& run, Ending ending) {
    if (run.output_open) {
        Ending closed = close_output(run);
        if (ending.status == ExitStatus::Success) ending = closed;
    }
    if (run.input_fd >= 0) close_file(run.input_fd);
    if (ending.status == ExitStatus::OutOfMemory) {
        say_text(run.console, kAbnormalEnd, ConsoleStream::Error);
    } else if (!ending.message.empty()) {
        say_line(run.console, ending.message, ending.name);
        explain(run.console, ending.name, ending.failure, ending.reason);
    }
    if (run.console.output_failed && ending.status == ExitStatus::Success) {
        say_line(run.console, kCantWrite, "standard output", ConsoleStream::Error);
        explain(run.console, "standard output", run.console.output_failure, {});
        ending.status = ExitStatus::WriteFailed;
    }
    // A console window that closes with relabel would take the message with it before anyone
    // could read it: a failure waits for Enter there, as a success does at its closing prompt.
    if (ending.status != ExitStatus::Success && console_is_ours_alone()) {
        say_text(run.console, kFailurePrompt);
        wait_for_enter(run.console);
    }
    return ending.status;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard stream that cannot be filled would let a file take its number and
    // receive console text; nothing is opened then.
    if (!prepare_process()) return static_cast<int>(ExitStatus::WriteFailed);
    Run run;
    Ending ending;
    try {
        ending = relabel(run, command_line_arguments(argc, argv));
    } catch (const std::bad_alloc&) {
        ending = {ExitStatus::OutOfMemory, {}, {}, 0, {}};
    }
    return static_cast<int>(finish(run, ending));
}
