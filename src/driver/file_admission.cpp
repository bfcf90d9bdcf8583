#include "file_admission.h"

#include "system_io.h"

namespace {

// The console streams, with relabel's words for why their file, disk or pipe takes no
// listing and gives none: standard output and standard error write relabel's own words there,
// where console text and listing lines would overwrite each other or reach a pipe's reader as
// one, and standard input reads typed names and the closing Enter from there, which the
// listing would become (and a pipe nobody else reads never takes a listing longer than it
// holds).
struct ConsoleFile {
    int stream;
    std::string_view words;
};
constexpr ConsoleFile kConsoleFiles[] = {
    {kStandardInput, "it is where standard input comes from"},
    {kStandardOutput, "it is where standard output goes"},
    {kStandardError, "it is where standard error goes"},
};

// Why the open file `fd` is the file, the disk or the pipe of a console stream numbered `first`
// or above, in relabel's words; nothing when it is none. A disk keeps what is written as a file
// does. A terminal or any other device is the user's choice, and so is any other pipe.
std::string_view console_file_words(int fd, int first) {
    for (const ConsoleFile& console : kConsoleFiles) {
        if (console.stream < first) continue;
        if (!is_storage(console.stream) && !is_pipe(console.stream)) continue;
        if (same_file(fd, console.stream)) return console.words;
    }
    return {};
}

constexpr std::string_view kTheInput = "it is the input file";

OutputAdmission refused_as_input() { return {-1, kTheInput, 0, true}; }

}  // namespace

// The file standard input comes from receives nothing of relabel's, so it may be the input.
std::string_view input_refusal(int fd) { return console_file_words(fd, kStandardOutput); }

// The output is opened once (a named pipe gives each opening an instance of its own), and only
// then compared with the input and the console's files, which no rename or link made since
// can change; the caller empties it once admitted, so that relabel never cuts the file it is
// about to read.
OutputAdmission admit_output(const std::string& name, const std::string& input_name, int input_fd) {
    if (name == input_name) return refused_as_input();
    OutputAdmission admission;
    admission.fd = open_for_writing(name);
    if (admission.fd < 0) {
        // A file that cannot be opened for writing may still be the input under another name
        // (kept read-only) or a console stream's file (held by a shell's redirection that
        // shares no writing): its name is opened once more, for its identity alone (a pipe's
        // server sees each opening as a client), and compared as when it opens.
        admission.failure = last_failure();
        int named = open_for_identity(name);
        if (named < 0) return admission;
        if (same_file(named, input_fd))
            admission = refused_as_input();
        else
            admission.refusal = console_file_words(named, kStandardInput);
        close_file(named);
        return admission;
    }
    if (same_file(admission.fd, input_fd)) {
        close_file(admission.fd);
        return refused_as_input();
    }
    admission.refusal = console_file_words(admission.fd, kStandardInput);
    if (!admission.refusal.empty()) {
        close_file(admission.fd);
        admission.fd = -1;
    }
    return admission;
}
