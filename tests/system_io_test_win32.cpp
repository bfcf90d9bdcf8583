// The contract kept on Windows: a file read's outcome with a pipe played by the test, the
// system's words for a failure, and on real files what is Windows' own (attributes kept, a
// failure's code, the same file by any name, the most files open, a full disk);
// system_io_contract_test.cpp holds what every system promises.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "descriptors_win32.h"
#include "file_admission.h"
#include "file_identity_win32.h"
#include "output_writer.h"
#include "scratch_files.h"
#include "system_io.h"
#include "system_io_win32.h"
#include "system_stand_ins_win32.h"
#include "wide_text_win32.h"

namespace fs = std::filesystem;

namespace {

// ---- A file read's outcome

TEST(FileRead, AMessageLongerThanTheBufferIsDataAndAClosedPipeTheEnd) {
    EXPECT_EQ(file_read_result(TRUE, 10, ERROR_SUCCESS), 10);
    EXPECT_EQ(file_read_result(TRUE, 0, ERROR_SUCCESS), 0);
    EXPECT_EQ(file_read_result(FALSE, 1, ERROR_MORE_DATA), 1);
    EXPECT_EQ(file_read_result(FALSE, 0, ERROR_BROKEN_PIPE), 0);
    EXPECT_EQ(file_read_result(FALSE, 0, ERROR_HANDLE_EOF), 0);
    EXPECT_EQ(file_read_result(FALSE, 0, ERROR_ACCESS_DENIED), -1);
    EXPECT_EQ(file_read_result(FALSE, 0, ERROR_OPERATION_ABORTED), -1);
}

struct ScriptedRead {
    BOOL ok;
    std::wstring units;  // each stands for a byte
    DWORD error;
};

// A file or a pipe that hands out scripted reads.
struct ScriptedSource {
    std::deque<ScriptedRead> reads;  // units stand for bytes here
    bool open_pipe = false;          // a pipe whose other end is open
    std::vector<DWORD> rooms;
};

BOOL WINAPI scripted_file_read(HANDLE handle, LPVOID bytes, DWORD room, LPDWORD got, LPOVERLAPPED) {
    auto& source = *static_cast<ScriptedSource*>(handle);
    auto* into = static_cast<char*>(bytes);
    source.rooms.push_back(room);
    *got = 0;
    if (source.reads.empty()) return FALSE;  // never reached by a sound loop
    ScriptedRead read = source.reads.front();
    source.reads.pop_front();
    for (wchar_t unit : read.units) into[(*got)++] = static_cast<char>(unit);
    ::SetLastError(read.error);
    return read.ok;
}

// Every scripted source is a pipe to GetFileType; PeekNamedPipe tells whether it is open.
DWORD WINAPI scripted_type(HANDLE) { return FILE_TYPE_PIPE; }
BOOL WINAPI scripted_peek(HANDLE handle, LPVOID, DWORD, LPDWORD, LPDWORD, LPDWORD) {
    return static_cast<ScriptedSource*>(handle)->open_pipe;
}

// Only its other end closing it ends a pipe: an empty message, or a write of nothing, reads
// as a success with nothing while the pipe is open, and is read past. A file's read of nothing
// is its end, and so is a pipe's once it is closed (a Linux pipe under wine reads so at its
// end, and is no open pipe).
TEST(FileRead, APipeEndsOnlyWhenItsOtherEndCloses) {
    struct Row {
        const char* why;
        bool open_pipe;
        std::deque<ScriptedRead> reads;
        std::size_t capacity;
        std::ptrdiff_t result;
        std::size_t reads_made;
    };
    const ScriptedRead empty{TRUE, L"", ERROR_SUCCESS};
    const ScriptedRead data{TRUE, L"in", ERROR_SUCCESS};
    const ScriptedRead closed{FALSE, L"", ERROR_BROKEN_PIPE};
    const Row rows[] = {
        {"an empty message, then text", true, {empty, data}, 64, 2, 2},
        {"empty messages, then the end", true, {empty, empty, closed}, 64, 0, 3},
        {"a part of a longer message", true, {{FALSE, L"i", ERROR_MORE_DATA}}, 1, 1, 1},
        {"a failure", true, {empty, {FALSE, L"", ERROR_ACCESS_DENIED}}, 64, -1, 2},
        {"a read of no room ends at once", true, {empty}, 0, 0, 1},
        {"a file's read of nothing is its end", false, {empty, data}, 64, 0, 1},
        {"a closed pipe's read of nothing is its end", false, {empty, empty}, 64, 0, 1},
        {"a file's text", false, {data}, 64, 2, 1},
    };
    FakeSystemCalls fakes;
    system_calls.read_file = scripted_file_read;
    system_calls.get_file_type = scripted_type;
    system_calls.peek_named_pipe = scripted_peek;
    for (const Row& row : rows) {
        ScriptedSource source{row.reads, row.open_pipe, {}};
        char into[64];
        EXPECT_EQ(read_file_bytes(&source, into, row.capacity), row.result) << row.why;
        EXPECT_EQ(source.rooms.size(), row.reads_made) << row.why;
    }
    // A read asks for no more than a 32-bit count holds.
    ScriptedSource source{{data}, false, {}};
    char into[64];
    EXPECT_EQ(read_file_bytes(&source, into, SIZE_MAX), 2);
    EXPECT_EQ(source.rooms.at(0), kLongestTransfer);
}

// ---- The system's words

// FormatMessageW ends its words in blanks and CR LF: they go, and nothing past the text is
// looked at.
TEST(FailureWords, LoseTheirLineEndAndNothingElse) {
    struct Row {
        const wchar_t* words;  // what FormatMessageW wrote, and what lay after it
        DWORD length;
        DWORD kept;
    };
    const Row rows[] = {
        {L"Access is denied. \r\n", 20, 17},
        {L"Access is denied.\r\n", 19, 17},
        {L"x\r\n", 3, 1},
        {L"\r\n \r\n", 5, 0},
        {L"", 0, 0},
        {L"done\r\n\r\n", 4, 4},  // the line end after the text is not the text's
        {L"ab\n \r", 2, 2},
        {L"a\tb", 3, 3},  // only blanks and line ends go
    };
    for (const Row& row : rows)
        EXPECT_EQ(without_line_end(row.words, row.length), row.kept) << row.length;
}

// ---- The contract on real files

// An existing file is opened as it is, hidden and system ones too, and keeps its bytes until
// it is cut and its attributes after.
TEST(Files, AnExistingFileOfAnyAttributesIsOpenedAsItIs) {
    ScratchDirectory folder;
    for (DWORD attributes : {DWORD{FILE_ATTRIBUTE_NORMAL}, DWORD{FILE_ATTRIBUTE_HIDDEN},
                             DWORD{FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN}}) {
        fs::path path = folder.path / "out.lst";
        write_file(path, "old bytes\r\n");
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), attributes));
        int fd = open_for_writing(folder.name("out.lst"));
        ASSERT_GE(fd, 0) << attributes;
        EXPECT_EQ(read_file(path), "old bytes\r\n") << "nothing cut before the check";
        EXPECT_TRUE(truncate_file(fd, 0));
        EXPECT_TRUE(write_to(fd, "new\r\n", 5));
        EXPECT_TRUE(close_file(fd));
        EXPECT_EQ(read_file(path), "new\r\n");
        EXPECT_EQ(
            ::GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Each failure to open gets Windows' own code (a folder its own, which Windows reports as access
// denied), told in the system's own words; a code without words is told by its number.
TEST(Files, OpeningFailuresGetWindowsOwnCodes) {
    ScratchDirectory folder;
    fs::create_directory(folder.path / "sub");
    struct Row {
        std::string name;
        int failure;
    };
    const Row rows[] = {
        {"", ERROR_PATH_NOT_FOUND},
        {"\xFF.lst", ERROR_INVALID_NAME},
        {folder.name("sub"), 336},  // ERROR_DIRECTORY_NOT_SUPPORTED: a folder
        {folder.name("none\\in.lst"), ERROR_PATH_NOT_FOUND},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(open_for_writing(row.name), -1) << row.name;
        EXPECT_EQ(last_failure(), row.failure) << row.name;
        EXPECT_EQ(open_for_reading(row.name), -1) << row.name;
        EXPECT_EQ(last_failure(), row.failure) << row.name;
    }
    EXPECT_EQ(open_for_reading(folder.name("missing.lst")), -1);
    EXPECT_EQ(last_failure(), ERROR_FILE_NOT_FOUND);
    char words[200];
    std::string said(words, describe_failure(ERROR_FILE_NOT_FOUND, words, sizeof words));
    ASSERT_FALSE(said.empty());
    EXPECT_FALSE(said.starts_with("Windows error")) << "the system's own words: " << said;
    EXPECT_NE(said.back(), ' ') << "the line end's blanks go too: " << said;
    said.assign(words, describe_failure(0x7FFFFFF0, words, sizeof words));
    EXPECT_EQ(said, "Windows error 2147483632") << "a code without words: its number";
}

// The attributes the stand-in system tells of every name; an opening it refuses as access
// denied.
DWORD told_attributes = INVALID_FILE_ATTRIBUTES;

DWORD WINAPI told_attributes_of(LPCWSTR) { return told_attributes; }

HANDLE WINAPI access_denied(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
}

// How many openings of a name the stand-in system has seen; it refuses those that would write,
// as for a file another program holds without sharing writing, and makes the others.
int openings = 0;

HANDLE WINAPI counted_unwritable_open(LPCWSTR name, DWORD access, DWORD sharing,
                                      LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                      DWORD flags, HANDLE model) {
    ++openings;
    if ((access & GENERIC_WRITE) != 0) {
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(name, access, sharing, security, disposition, flags, model);
}

// An output that fails to open has its name opened once more, to be compared with the input
// and every console stream: a pipe's server would see each opening as a client.
TEST(Files, AnOutputThatFailsToOpenIsOpenedOnceMore) {
    ScratchDirectory folder;
    write_file(folder.path / "in.lst", "x\r\n");
    write_file(folder.path / "other.lst", "x\r\n");
    int in = open_for_reading(folder.name("in.lst"));
    ASSERT_GE(in, 0);
    FakeSystemCalls fakes;
    system_calls.create_file = counted_unwritable_open;
    struct Row {
        const char* name;
        bool is_input;
    };
    int first_free = open_for_reading(folder.name("other.lst"));
    close_file(first_free);
    for (const Row& row : {Row{"IN.LST", true}, Row{"other.lst", false}, Row{"missing", false}}) {
        openings = 0;
        OutputAdmission admission = admit_output(folder.name(row.name), folder.name("in.lst"), in);
        EXPECT_EQ(openings, 2) << row.name;
        EXPECT_EQ(admission.fd, -1) << row.name;
        EXPECT_EQ(admission.is_input, row.is_input) << row.name;
        EXPECT_EQ(admission.failure, row.is_input ? 0 : ERROR_SHARING_VIOLATION) << row.name;
    }
    int next = open_for_reading(folder.name("other.lst"));
    EXPECT_EQ(next, first_free) << "the opening for the comparison is closed";
    close_file(next);
    close_file(in);
}

// Access denied is a folder's own code only for a folder: a read-only file, or one whose
// attributes cannot be read, keeps access denied (wine, as root, opens such files anyway).
TEST(Files, AccessDeniedIsAFoldersCodeOnlyForAFolder) {
    FakeSystemCalls fakes;
    system_calls.create_file = access_denied;
    system_calls.get_file_attributes = told_attributes_of;
    struct Row {
        DWORD attributes;
        int failure;
    };
    const Row rows[] = {
        {FILE_ATTRIBUTE_READONLY, ERROR_ACCESS_DENIED},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, ERROR_ACCESS_DENIED},
        {INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
        {FILE_ATTRIBUTE_DIRECTORY, 336},  // ERROR_DIRECTORY_NOT_SUPPORTED
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, 336},
    };
    for (const Row& row : rows) {
        told_attributes = row.attributes;
        EXPECT_EQ(open_for_writing("C:\\dir\\out.lst"), -1) << row.attributes;
        EXPECT_EQ(last_failure(), row.failure) << row.attributes;
    }
}

// True when `name` denotes the open file `fd`, as the output's name is compared after it fails
// to open.
bool names_file(int fd, const std::string& name) {
    int named = open_for_identity(name);
    bool same = named >= 0 && same_file(fd, named);
    if (named >= 0) close_file(named);
    return same;
}

// The same file by any name: letter case, another spelling, a hard link, a name past
// MAX_PATH; another file or a folder is not.
TEST(Files, TheSameFileIsFoundByAnyName) {
    ScratchDirectory folder;
    write_file(folder.path / "in.lst", "x\r\n");
    write_file(folder.path / "other.lst", "x\r\n");
    fs::create_hard_link(folder.path / "in.lst", folder.path / "hard.lst");
    std::wstring deep = L"\\\\?\\" + folder.path.wstring();
    for (int level = 0; level < 3; ++level) {
        deep += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + level));
        ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr));
    }
    ASSERT_TRUE(::CopyFileW((folder.path / "in.lst").c_str(), (deep + L"\\in.lst").c_str(), TRUE));
    const std::string long_name = wide_to_utf8(deep.substr(4) + L"\\in.lst");
    ASSERT_GT(long_name.size(), std::size_t{MAX_PATH});

    int in = open_for_reading(folder.name("in.lst"));
    ASSERT_GE(in, 0);
    EXPECT_TRUE(names_file(in, folder.name("in.lst")));
    EXPECT_TRUE(names_file(in, folder.name("IN.LST")));
    EXPECT_TRUE(names_file(in, folder.name("sub\\..\\in.lst")));
    EXPECT_TRUE(names_file(in, folder.name("in.lst.")));
    EXPECT_TRUE(names_file(in, folder.name("hard.lst")));
    EXPECT_FALSE(names_file(in, folder.name("other.lst")));
    EXPECT_FALSE(names_file(in, folder.name("missing.lst")));
    EXPECT_FALSE(names_file(in, folder.name("")));
    EXPECT_FALSE(names_file(in, long_name));

    int again = open_for_reading(folder.name("hard.lst"));
    int other = open_for_reading(folder.name("other.lst"));
    HANDLE in_handle = ::CreateFileW((folder.path / "in.lst").c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE hard_handle = ::CreateFileW((folder.path / "hard.lst").c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(ids_sameness(file_facts(in_handle).ids, file_facts(hard_handle).ids), Sameness::One);
    EXPECT_TRUE(counts_as_one_file(file_facts(in_handle), file_facts(hard_handle)));
    EXPECT_EQ(locks_sameness(in_handle, hard_handle), Sameness::One) << "a link: one file";
    EXPECT_TRUE(final_path(in_handle).ends_with(L"\\in.lst"))
        << wide_to_utf8(final_path(in_handle));
    ::CloseHandle(in_handle);
    ::CloseHandle(hard_handle);
    int deep_in = open_for_reading(long_name);
    ASSERT_GE(deep_in, 0) << "a name past MAX_PATH opens";
    EXPECT_TRUE(names_file(deep_in, long_name));
    EXPECT_TRUE(same_file(in, again));
    EXPECT_FALSE(same_file(in, other));
    EXPECT_FALSE(same_file(in, deep_in));
    EXPECT_TRUE(is_regular_file(in));
    EXPECT_FALSE(is_terminal(in));
    for (int fd : {in, again, other, deep_in}) EXPECT_TRUE(close_file(fd));
    EXPECT_FALSE(close_file(in)) << "closed already";
}

// A standard handle that reaches nothing (none, or a number whose handle is gone, which a file
// opened later could reuse) gets the null device, read-only: reading ends at once, writing
// fails. A standard handle that reaches a file keeps it.
TEST(Files, StandardHandlesThatReachNothingGetTheNullDevice) {
    ScratchDirectory folder;
    HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE file = ::CreateFileW((folder.path / "screen.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE gone = ::CreateFileW((folder.path / "gone.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ::CloseHandle(gone);
    for (HANDLE given : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, gone, file}) {
        ::SetStdHandle(STD_OUTPUT_HANDLE, given);
        EXPECT_TRUE(prepare_process());
        HANDLE now = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (given == file) {
            EXPECT_EQ(now, file);
            EXPECT_TRUE(write_to(kStandardOutput, "x", 1));
        } else {
            EXPECT_EQ(::GetFileType(now), static_cast<DWORD>(FILE_TYPE_CHAR)) << "the null device";
            EXPECT_FALSE(write_to(kStandardOutput, "x", 1)) << "read-only";
            ::CloseHandle(now);
        }
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
    ::CloseHandle(file);
    EXPECT_EQ(read_file(folder.path / "screen.txt"), "x");
}

// Past the most files open at once, opening fails and leaves nothing open behind it.
TEST(Files, OpeningPastTheMostFilesFailsAndKeepsNothingOpen) {
    ScratchDirectory folder;
    write_file(folder.path / "in.lst", "x\r\n");
    std::vector<int> open;
    for (int fd; (fd = open_for_reading(folder.name("in.lst"))) >= 0 && open.size() < 1000;)
        open.push_back(fd);
    EXPECT_EQ(open.size(), static_cast<std::size_t>(kMostOpenFiles));
    EXPECT_EQ(open.front(), kFirstFile);
    EXPECT_EQ(open.back(), kFirstFile + kMostOpenFiles - 1);
    EXPECT_EQ(open_for_writing(folder.name("out.lst")), -1);
    EXPECT_EQ(last_failure(), ERROR_TOO_MANY_OPEN_FILES);
    for (int fd : open) EXPECT_TRUE(close_file(fd));
    for (int none : {-1, kStandardError, kFirstFile + kMostOpenFiles, 1000})
        EXPECT_FALSE(close_file(none)) << none;
    // Had the refused output's handle stayed open, its sharing would refuse this one.
    int fd = open_for_writing(folder.name("out.lst"));
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(close_file(fd));
}

TEST(Files, DevicesAreNoRegularFiles) {
    int null_device = open_for_writing("NUL");
    ASSERT_GE(null_device, 0);
    EXPECT_FALSE(is_regular_file(null_device));
    EXPECT_TRUE(write_to(null_device, "abc", 3));
    EXPECT_TRUE(close_file(null_device));
}

// A full disk (drive T:, 64 KiB, mounted by the test run where that is allowed): every byte
// the disk took is counted, and the file is cut back to the last whole line in it. The program
// tests fill the same drive meanwhile, so the disk may take anything from nothing on.
TEST(Files, AFullDiskCountsWhatItTookAndIsCutToWholeLines) {
    if (!fs::exists("T:\\")) GTEST_SKIP() << "no small drive T: (mounting is not allowed here)";
    std::string lines;
    for (int i = 0; lines.size() < (256u << 10); ++i) lines += "line " + std::to_string(i) + "\r\n";
    std::error_code ignored;
    fs::remove("T:\\full.lst", ignored);
    int fd = open_for_writing("T:\\full.lst");
    ASSERT_GE(fd, 0);
    std::size_t written = 0;
    EXPECT_FALSE(write_to(fd, lines.data(), lines.size(), &written));
    EXPECT_EQ(last_failure(), ERROR_DISK_FULL);
    EXPECT_EQ(written, fs::file_size("T:\\full.lst")) << "every byte taken is counted";
    // Cut to the size it has, as when the disk was full from the start or filled at a line's
    // end: nothing to write, which the full disk could not take.
    EXPECT_TRUE(truncate_file(fd, written)) << last_failure();
    std::size_t whole = lines.rfind('\n', written == 0 ? 0 : written - 1);
    whole = whole == std::string::npos ? 0 : whole + 1;
    EXPECT_TRUE(truncate_file(fd, whole)) << last_failure();
    EXPECT_TRUE(close_file(fd));
    EXPECT_EQ(read_file("T:\\full.lst"), lines.substr(0, whole));
    fs::remove("T:\\full.lst", ignored);
}

// A console event while the disk fills: its action writes what the disk takes of the
// completed lines and cuts the file back to the last whole one, from the event's own thread.
TEST(Files, AConsoleEventWhileTheDiskFillsLeavesWholeLines) {
    if (!fs::exists("T:\\")) GTEST_SKIP() << "no small drive T: (mounting is not allowed here)";
    std::error_code ignored;
    fs::remove("T:\\event.lst", ignored);
    int fd = open_for_writing("T:\\event.lst");
    ASSERT_GE(fd, 0);
    OutputWriter writer;
    open_writer(writer, file_sink(fd), std::size_t{1} << 20);  // no flush of its own
    std::string lines;
    for (int i = 0; lines.size() < (256u << 10); ++i) {
        std::string line = "\tLD\tR" + std::to_string(i);
        put_bytes(writer, line);
        end_line(writer);
        lines += line + "\r\n";
    }
    put_bytes(writer, "\tunfinished");
    on_exit_event(write_completed_lines, &writer);
    exit_event().join();
    on_exit_event(nullptr, nullptr);
    EXPECT_TRUE(close_file(fd));
    std::string kept = read_file("T:\\event.lst");
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), lines.size());
    EXPECT_TRUE(kept.ends_with("\r\n")) << "no part of a line";
    EXPECT_TRUE(lines.starts_with(kept));
    fs::remove("T:\\event.lst", ignored);
}

}  // namespace
