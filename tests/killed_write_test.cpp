// A run killed at once, by SIGKILL, which no program can catch or hold, right after any write
// the output writer hands the system: the file then holds exactly what those writes took, so
// each of them must end at a line end. The linker's --wrap routes the system layer's calls to
// write through a stand-in that kills the process after the write the test chose.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "output_writer.h"
#include "scratch_files.h"
#include "utf16_strings.h"

namespace {

int counted_fd = -1;  // the descriptor whose writes are counted
int kill_after = 0;   // the process is killed right after this many of them
int writes_seen = 0;

}  // namespace

// The names the linker's --wrap gives the real call and its stand-in.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
    ssize_t put = __real_write(fd, bytes, count);
    if (fd == counted_fd && ++writes_seen == kill_after) ::kill(::getpid(), SIGKILL);
    return put;
}

namespace {

struct KilledRun {
    std::string written;
    int signal_number = 0;
};

// Writes `text`, line by line, through a writer of 64 KiB blocks to a file, as `encoding`, in
// a child killed after its `writes`th write to the file.
KilledRun write_until_killed(const std::string& text, TextEncoding encoding, int writes) {
    ScratchDirectory scratch;
    const std::string name = (scratch.path / "out.lst").string();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        counted_fd = fd;
        kill_after = writes;
        OutputWriter writer;
        open_writer(writer, file_sink(fd), std::size_t{64} << 10);
        write_text_as(writer, encoding);
        for (std::size_t at = 0; at < text.size();) {
            std::size_t lf = text.find('\n', at);
            put_bytes(writer, std::string_view(text).substr(at, lf - 1 - at));  // without CR LF
            end_line(writer);
            at = lf + 1;
        }
        flush_writer(writer);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fd);
    KilledRun run{read_file(name), 0};
    if (WIFSIGNALED(status)) run.signal_number = WTERMSIG(status);
    return run;
}

TEST(KilledWrite, EveryWriteEndsAtALineEnd) {
    std::string lines;  // 25 bytes a line, 42 as UTF-16: no power of two ends at a line end
    for (int i = 0; i < 20'000; ++i)
        lines += "line " + std::to_string(100'000 + i) + " \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.\r\n";
    const std::size_t hundred_lines = 100 * (lines.find('\n') + 1);
    const std::string with_long_line = lines.substr(0, hundred_lines) + std::string(200'000, 'x') +
                                       "\r\n" + lines.substr(hundred_lines);
    struct Row {
        const char* why;
        const std::string& text;
        TextEncoding encoding;
    };
    const Row rows[] = {
        {"UTF-8", lines, TextEncoding::Bytes},
        {"UTF-16LE", lines, TextEncoding::Utf16LE},
        {"UTF-16BE", lines, TextEncoding::Utf16BE},
        {"UTF-16LE, a line far longer than a block", with_long_line, TextEncoding::Utf16LE},
    };
    for (const Row& row : rows) {
        const bool utf16 = row.encoding != TextEncoding::Bytes;
        const bool big_endian = row.encoding == TextEncoding::Utf16BE;
        const std::string all = utf16 ? utf16_file(row.text, big_endian) : row.text;
        const std::string line_end = !utf16       ? "\r\n"
                                     : big_endian ? std::string("\0\r\0\n", 4)
                                                  : std::string("\r\0\n\0", 4);
        for (int writes : {1, 2, 3}) {
            KilledRun run = write_until_killed(row.text, row.encoding, writes);
            EXPECT_EQ(run.signal_number, SIGKILL) << row.why << ", write " << writes;
            EXPECT_TRUE(run.written.ends_with(line_end))
                << row.why << ", write " << writes << ": " << run.written.size() << " bytes";
            EXPECT_TRUE(all.starts_with(run.written)) << row.why << ", write " << writes;
        }
    }
}

}  // namespace
