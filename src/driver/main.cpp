// relabel: numbers the lines of a listing that its operands name, and writes the listing
// again with those labels. This file holds the dialogue and the run's one way out; which files
// it takes is decided in file_admission, and the passes themselves run in relabel_listing.
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "exit_status.h"
#include "file_admission.h"
#include "label_table.h"
#include "listing_copy.h"
#include "output_emptying.h"
#include "output_writer.h"
#include "relabel_listing.h"
#include "system_io.h"
#include "usage.h"

namespace {

// Everything the run owns, so that any ending can flush and close what is open.
struct Run {
    LabelTable table;
    Console console;
    std::string input_name;
    std::string output_name;
    int input_fd = -1;
    std::string_view input_refused;  // why an input opened again was refused, in relabel's words
    int reopen_failure = 0;          // the system's code for why the input could not be opened
                                     // again
    OutputWriter output;
    bool output_open = false;
    OutputEmptying emptying;  // of the output, while the first pass runs
    ListingCopy copy;         // of an input read from an unnamed pipe, for the later passes
};

// How the run ends: the status, and the message and name to show for a failure, with why.
struct Ending {
    ExitStatus status = ExitStatus::Success;
    std::string_view message;
    std::string_view name;
    int failure = 0;          // the system's code for why, when a system call failed
    std::string_view reason;  // relabel's own words for why, when none did
    bool usage = false;       // the input's name asked for help: how relabel is used, after why
};

// A failure that the system call just made explains: called right after that call failed,
// before any other can.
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

// Standard input's own pipe holds the listing, which no name asked for may take from it.
constexpr std::string_view kListingOnStandardInput =
    "no name was given: standard input holds the listing";

bool holds_nul(const std::string& name) { return name.find('\0') != std::string::npos; }

// A listing of CR line ends without an LF reads as one line, as text rules have it.
constexpr std::string_view kCarriageReturnsOnly =
    "it has no LF, and its CR bytes were not taken as line ends: it was read as one line";

// Says on standard error why `name` failed, as "relabel: NAME: REASON", in `reason`, the
// system's words for `failure`, or both, `reason` first; nothing when neither is known.
// Allocates nothing.
void explain(Console& console, std::string_view name, int failure, std::string_view reason) {
    char words[256];
    std::string_view system;
    if (failure != 0) system = {words, describe_failure(failure, words, sizeof words)};
    if (reason.empty() && system.empty()) return;
    say_text(console, "relabel: ", ConsoleStream::Error);
    say_text(console, name, ConsoleStream::Error);
    for (std::string_view part : {reason, system}) {
        if (part.empty()) continue;
        say_text(console, ": ", ConsoleStream::Error);
        say_text(console, part, ConsoleStream::Error);
    }
    say_line(console, {}, {}, ConsoleStream::Error);
}

// The ending for an empty name: none was typed, standard input ended first, or reading it
// failed, and then the system's reason too: an error is never taken for the end of the names.
Ending no_name(const Console& console, ExitStatus status, std::string_view message) {
    std::string_view why = "no name was given";
    if (console.input_failure != 0)
        why = "no name was given: standard input could not be read";
    else if (console.input_ended)
        why = "no name was given: standard input ended";
    return {status, message, {}, console.input_failure, why};
}

// The output could not be emptied, which leaves it as it was.
Ending output_unemptied(const Run& run) {
    return {ExitStatus::OutputUnopened, kCantCreate, run.output_name, run.emptying.failure, {}};
}

// The exit action while the output is open: the output is emptied, if that has not ended yet,
// and keeps every completed line. Allocates nothing.
void end_output_at_exit(void* run_address) {
    Run& run = *static_cast<Run*>(run_address);
    empty_before_exit(run.emptying);
    write_completed_lines(&run.output);
}

// Closes the input and opens it again by name, for the next pass, which must read the same
// listing as the first. False when that fails.
bool reopen_input(void* run_address, ByteSource& source) {
    Run& run = *static_cast<Run*>(run_address);
    // The output must be empty before the last pass writes to it; its emptying has had the
    // first pass's time to end. A failure is reported before anything else (see finish).
    if (!finish_emptying(run.emptying)) return false;
    if (run.copy.copy_fd >= 0) {
        if (reread_copy(run.copy, source)) return true;
        run.reopen_failure = run.copy.copy_failure;
        run.input_refused = run.copy.why_not_copied;
        return false;
    }
    close_file(run.input_fd);
    run.input_fd = open_for_reading(run.input_name);
    if (run.input_fd < 0) {
        run.reopen_failure = last_failure();
        return false;
    }
    // The name may denote another file by now: checked again on the file it opened.
    run.input_refused = input_refusal(run.input_fd);
    if (!run.input_refused.empty()) return false;
    source = file_source(run.input_fd);
    return true;
}

// The copy of a piped listing could not be made or written: the listing could not be read.
Ending copy_unwritten(const Run& run) {
    return {ExitStatus::InputFailed, kCantRead, run.input_name, run.copy.copy_failure,
            run.copy.why_not_copied};
}

// A write to the output failed, for the reason its sink kept.
Ending output_unwritten(const Run& run) {
    return {
        ExitStatus::WriteFailed, kCantWrite, run.output_name, run.output.sink.bytes.failure, {}};
}

// Writes the completed lines still buffered and closes the output; says why when either fails.
// Allocates nothing.
Ending close_output(Run& run) {
    bool written = flush_writer(run.output);
    on_exit_event(nullptr, nullptr);
    run.output_open = false;
    Ending closed;
    if (!close_file(run.output.sink.bytes.fd))
        closed = failed(ExitStatus::WriteFailed, kCantWrite, run.output_name);
    if (!written) return output_unwritten(run);
    return closed;
}

// Asks for the output's name and reads it; false, with nothing read, when standard input's pipe
// holds the listing, whose first line would become the name and be lost to the listing.
bool ask_output_name(Run& run) {
    say_text(run.console, kGiveOutputName);
    if (is_standard_input_pipe(run.input_fd)) return false;
    run.output_name = read_name(run.console);
    return true;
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
    if (run.input_name.empty()) return no_name(run.console, ExitStatus::InputFailed, kCantOpen);
    if (holds_nul(run.input_name))
        return {ExitStatus::InputFailed, kCantOpen, run.input_name, 0, kNulInName};
    run.input_fd = open_for_reading(run.input_name);
    if (run.input_fd < 0) {
        Ending cant_open = failed(ExitStatus::InputFailed, kCantOpen, run.input_name);
        cant_open.usage = looks_like_help_request(run.input_name);
        return cant_open;
    }
    // Checked on the open file, whatever name reached it (/dev/stdout, a link, the path).
    if (std::string_view refused = input_refusal(run.input_fd); !refused.empty())
        return {ExitStatus::InputFailed, kCantOpen, run.input_name, 0, refused};
    return {};
}

// Runs the three passes over the input, the output open and its emptying started; says how
// they ended. A failure to empty the output came before the passes: `finish` tells it in place
// of whatever ending they had.
Ending run_passes(Run& run, RunNotes& notes) {
    // A listing from an unnamed pipe is kept as the first pass reads it, for the later passes.
    ByteSource first = file_source(run.input_fd);
    if (needs_copy(run.input_fd)) {
        if (!start_copy(run.copy, run.input_fd)) return copy_unwritten(run);
        first = copying_source(run.copy);
    }
    switch (relabel_listing({first, reopen_input, &run}, run.table, run.output, &notes)) {
        case RunEnd::Done:
            break;
        case RunEnd::CannotReopen:
            return {ExitStatus::InputFailed, kCantOpen, run.input_name, run.reopen_failure,
                    run.input_refused};
        case RunEnd::ReadFailed:
            if (!run.copy.why_not_copied.empty()) return copy_unwritten(run);
            return {ExitStatus::InputFailed,
                    kCantRead,
                    run.input_name,
                    notes.read_failure != 0 ? notes.read_failure : run.copy.read_failure,
                    {}};
        case RunEnd::Changed:
            return {ExitStatus::InputFailed, kInputChanged, run.input_name, 0,
                    describe_change(notes.change)};
        case RunEnd::WriteFailed:
            return output_unwritten(run);
    }
    return {};
}

Ending relabel(Run& run, const std::vector<std::string>& arguments) {
    if (Ending opened = open_input(run, arguments); opened.status != ExitStatus::Success)
        return opened;

    // The writer's buffer is taken before the output is opened: memory that runs out there
    // ends the run with the output untouched, never with the last run's lines in a file opened
    // as this run's output and not yet emptied. Opened again on the file, it keeps the buffer.
    open_writer(run.output, file_sink(-1));

    // The second argument is tried once; a name for the input itself, or for the file the
    // console text goes to, is asked for again.
    bool first_time = true;
    int output_fd = -1;
    while (output_fd < 0) {
        bool from_argument = arguments.size() > 1 && first_time;
        first_time = false;
        if (from_argument) {
            run.output_name = arguments[1];
        } else if (!ask_output_name(run)) {
            return {ExitStatus::OutputUnopened, kCantCreate, {}, 0, kListingOnStandardInput};
        }
        if (run.output_name.empty()) {
            // An empty second argument is still the name given: shown, as the input's is.
            if (from_argument) say_line(run.console, kOutputFile, run.output_name);
            return no_name(run.console, ExitStatus::OutputUnopened, kCantCreate);
        }
        if (holds_nul(run.output_name))
            return {ExitStatus::OutputUnopened, kCantCreate, run.output_name, 0, kNulInName};
        OutputAdmission admission = admit_output(run.output_name, run.input_name, run.input_fd);
        // A name from the command line is shown unless it denotes the input.
        if (from_argument && !admission.is_input)
            say_line(run.console, kOutputFile, run.output_name);
        if (!admission.refusal.empty())
            explain(run.console, run.output_name, 0, admission.refusal);
        else if (admission.fd < 0)
            return {
                ExitStatus::OutputUnopened, kCantCreate, run.output_name, admission.failure, {}};
        output_fd = admission.fd;
    }
    open_writer(run.output, file_sink(output_fd));
    run.output_open = true;
    // Held until the emptying has started: an exit action that came in between would find
    // nothing to empty and leave the last run's lines.
    hold_exit_events();
    on_exit_event(end_output_at_exit, &run);
    // A terminal, pipe or device has nothing to empty; a disk file always has.
    if (is_regular_file(output_fd)) start_emptying(run.emptying, output_fd);
    release_exit_events();

    RunNotes notes;
    if (Ending passed = run_passes(run, notes); passed.status != ExitStatus::Success) return passed;
    // Only an output written whole and closed is a success: a write error that the system
    // reports at the close must not come after the closing prompt.
    if (Ending closed = close_output(run); closed.status != ExitStatus::Success) return closed;
    // Relabelled as written, but hardly what the user meant: said, and still a success.
    if (notes.carriage_returns_only) explain(run.console, run.input_name, 0, kCarriageReturnsOnly);

    say_text(run.console, kClosingPrompt);
    wait_for_enter(run.console);
    return {};
}

// The one way out: keeps every completed output line, closes what is open, and shows the
// failure: its fixed message on standard output, and why on standard error. Allocates
// nothing, so it also serves when memory has run out.
ExitStatus finish(Run& run, Ending ending) {
    // The emptying of the output may still run (the passes ended by an exception); its
    // failure came before any ending of the passes, and leaves the last run's lines, which
    // another ending (status 3 or 1) would pass off as this run's.
    if (!finish_emptying(run.emptying)) ending = output_unemptied(run);
    if (run.output_open) {
        Ending closed = close_output(run);
        if (ending.status == ExitStatus::Success) ending = closed;
    }
    end_copy(run.copy);
    if (run.input_fd >= 0) close_file(run.input_fd);
    if (ending.status == ExitStatus::OutOfMemory) {
        say_text(run.console, kAbnormalEnd, ConsoleStream::Error);
    } else if (!ending.message.empty()) {
        say_line(run.console, ending.message, ending.name);
        explain(run.console, ending.name, ending.failure, ending.reason);
        if (ending.usage) say_line(run.console, usage_hint(), {}, ConsoleStream::Error);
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
        // A Ctrl-Z typed for a name ended the names, not the console, which is read again.
        run.console.input_ended = false;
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
