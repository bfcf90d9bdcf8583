// What the Windows layer stands on: the write that goes on through partial writes, with the
// file played by the test. The descriptors' table is tested through the contract, on real
// files, in system_io_test_win32.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "descriptors_win32.h"
#include "system_stand_ins_win32.h"

namespace {

// ---- The write loop

struct ScriptedFile {
    std::vector<DWORD> takes;  // per write: bytes taken
    std::vector<BOOL> results;
    std::size_t calls = 0;
};

BOOL WINAPI scripted_file_write(HANDLE handle, LPCVOID, DWORD count, LPDWORD put, LPOVERLAPPED) {
    auto& file = *static_cast<ScriptedFile*>(handle);
    std::size_t call = file.calls++;
    *put = std::min(count, call < file.takes.size() ? file.takes[call] : 0);
    return call < file.results.size() ? file.results[call] : FALSE;
}

TEST(WriteThrough, CountsEveryByteTakenAndStopsAtFailures) {
    struct Row {
        const char* why;
        std::vector<DWORD> takes;
        std::vector<BOOL> results;
        bool all;
        std::size_t written;
        DWORD reason;  // the system's last error after a failure
    };
    const Row rows[] = {
        {"all at once", {100}, {TRUE}, true, 100, ERROR_ACCESS_DENIED},
        {"partial writes go on", {30, 50, 20}, {TRUE, TRUE, TRUE}, true, 100, ERROR_ACCESS_DENIED},
        {"a failure after taking part counts that part",
         {30, 40},
         {TRUE, FALSE},
         false,
         70,
         ERROR_ACCESS_DENIED},
        {"a failure taking nothing", {30, 0}, {TRUE, FALSE}, false, 30, ERROR_ACCESS_DENIED},
        {"a success taking nothing is a full disk",
         {30, 0, 70},
         {TRUE, TRUE, TRUE},
         false,
         30,
         ERROR_DISK_FULL},
        {"at once too", {0}, {TRUE}, false, 0, ERROR_DISK_FULL},
    };
    std::string bytes(100, 'x');
    FakeSystemCalls fakes;
    system_calls.write_file = scripted_file_write;
    for (const Row& row : rows) {
        ScriptedFile file{row.takes, row.results};
        std::size_t written = 12345;
        ::SetLastError(ERROR_ACCESS_DENIED);  // what a failing write would leave
        EXPECT_EQ(write_through(&file, bytes.data(), bytes.size(), &written), row.all) << row.why;
        EXPECT_EQ(written, row.written) << row.why;
        EXPECT_EQ(::GetLastError(), row.reason) << row.why;
    }
}

}  // namespace
