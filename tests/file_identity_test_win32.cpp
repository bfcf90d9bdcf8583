// A file's identity and kind on Windows: the decision between one file and two from the ids,
// paths and counts of names the system tells, with the system played by the test where it tells
// less than asked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_identity_win32.h"
#include "scratch_files.h"
#include "system_stand_ins_win32.h"

namespace {

// ---- A file's identity

FileIds ids(DWORD serial, std::uint64_t index, std::uint64_t new_serial, unsigned char new_id) {
    FileIds ids;
    ids.has_old = serial != 0;
    ids.old_id.dwVolumeSerialNumber = serial;
    ids.old_id.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    ids.old_id.nFileIndexLow = static_cast<DWORD>(index);
    ids.has_new = new_serial != 0;
    ids.new_id.VolumeSerialNumber = new_serial;
    ids.new_id.FileId.Identifier[15] = new_id;
    return ids;
}

// Ids as wine gives them for a standard handle it made of a Linux file: the newer id, on a
// volume of serial zero, and no older ids.
FileIds without_serial(unsigned char new_id) {
    FileIds ids;
    ids.has_new = TRUE;
    ids.new_id.FileId.Identifier[15] = new_id;
    return ids;
}

TEST(FileIdentity, TheNewerIdsDecideWhereBothFilesHaveThemElseTheOlder) {
    using enum Sameness;
    struct Row {
        const char* why;
        FileIds a, b;
        Sameness answer;
    };
    FileIds older_without_serial = ids(7, 1, 0, 0);
    older_without_serial.old_id.dwVolumeSerialNumber = 0;
    const Row rows[] = {
        {"the same newer ids", ids(7, 1, 70, 9), ids(7, 1, 70, 9), One},
        {"newer ids apart, older ones alike (ReFS)", ids(7, 1, 70, 9), ids(7, 1, 70, 8), Two},
        {"newer serials apart", ids(7, 1, 70, 9), ids(7, 1, 71, 9), Two},
        {"one without newer ids: the older decide", ids(7, 1, 0, 0), ids(7, 1, 70, 9), One},
        {"a newer id of zero is none", ids(7, 1, 70, 0), ids(7, 2, 70, 0), Two},
        {"a newer id of zero, older ones alike", ids(7, 1, 70, 0), ids(7, 1, 70, 0), One},
        {"older ids apart", ids(7, 1, 0, 0), ids(7, 2, 0, 0), Two},
        {"older serials apart", ids(7, 1, 0, 0), ids(8, 1, 0, 0), Two},
        {"the high half of the index counts", ids(7, 1, 0, 0), ids(7, 1 + (1ull << 32), 0, 0), Two},
        {"the low half of the index counts", ids(7, 1ull << 32, 0, 0), ids(7, 3ull << 32, 0, 0),
         Two},
        {"an older index of zero is none", ids(7, 0, 0, 0), ids(7, 0, 0, 0), Unknown},
        {"no ids at all", ids(0, 0, 0, 0), ids(0, 0, 0, 0), Unknown},
        // Wine's standard handle against the same file opened by name, and against another.
        {"equal ids without a serial: no volume shown", without_serial(9), ids(7, 1, 70, 9),
         Unknown},
        {"nor the other way round", ids(7, 1, 70, 9), without_serial(9), Unknown},
        {"ids apart without a serial: two files", without_serial(8), ids(7, 1, 70, 9), Two},
        {"an older serial of zero", older_without_serial, ids(7, 1, 0, 0), Unknown},
        {"nor the other way round, older", ids(7, 1, 0, 0), older_without_serial, Unknown},
    };
    for (const Row& row : rows) EXPECT_EQ(ids_sameness(row.a, row.b), row.answer) << row.why;
}

FileFacts facts(DWORD type, const FileIds& ids, std::wstring path = L"") {
    return {type, ids, std::move(path)};
}

// Two open files count as one when their ids or their final paths (exactly) show one, and two
// disk files the facts leave untold count as one too unless the locks show two: a guess never
// cuts the input or mixes console text into the listing. Other paths show nothing: a server
// without ids names one file by each name it has (\\srv\s and \\srv.example\s). A pipe or a
// device is never a disk file.
TEST(FileIdentity, AnAnswerTheSystemCannotGiveCountsAsOneDiskFile) {
    constexpr DWORD disk = FILE_TYPE_DISK;
    constexpr DWORD pipe = FILE_TYPE_PIPE;
    const FileIds none = ids(0, 0, 0, 0);
    const std::wstring in = L"\\\\?\\C:\\dir\\in.lst";
    const std::wstring other = L"\\\\?\\C:\\dir\\other.lst";
    const std::wstring upper = L"\\\\?\\C:\\dir\\IN.LST";
    struct Row {
        const char* why;
        FileFacts a, b;
        bool one;
    };
    const Row rows[] = {
        {"the ids show one", facts(disk, ids(7, 1, 70, 9)), facts(disk, ids(7, 1, 70, 9)), true},
        {"the ids show two", facts(disk, ids(7, 1, 70, 9)), facts(disk, ids(7, 2, 70, 8)), false},
        {"one final path whatever the ids say", facts(disk, ids(7, 1, 70, 9), in),
         facts(disk, ids(7, 2, 70, 8), in), true},
        {"a case-sensitive folder: two ids, paths apart in case", facts(disk, ids(7, 1, 70, 9), in),
         facts(disk, ids(7, 2, 70, 8), upper), false},
        {"wine's standard handle and its file by name", facts(disk, without_serial(9)),
         facts(disk, ids(7, 1, 70, 9), in), true},
        {"wine's standard handle and another file", facts(disk, without_serial(8)),
         facts(disk, ids(7, 1, 70, 9), in), false},
        {"no ids and no paths", facts(disk, none), facts(disk, none), true},
        {"no ids, one path", facts(disk, none, in), facts(disk, none, in), true},
        {"no ids, paths apart in case only", facts(disk, none, in), facts(disk, none, upper), true},
        {"no ids, other paths", facts(disk, none, in), facts(disk, none, other), true},
        {"no ids, a path on one side only", facts(disk, none, in), facts(disk, none, L""), true},
        {"a disk file is no pipe", facts(disk, none), facts(pipe, none), false},
        {"two pipes nothing shows one", facts(pipe, none), facts(pipe, none), false},
        {"two pipes the ids show one", facts(pipe, ids(7, 1, 70, 9)), facts(pipe, ids(7, 1, 70, 9)),
         true},
        {"two consoles", facts(FILE_TYPE_CHAR, none), facts(FILE_TYPE_CHAR, none), false},
    };
    for (const Row& row : rows) EXPECT_EQ(counts_as_one_file(row.a, row.b), row.one) << row.why;
    // The locks decide only what the facts leave untold, and only for disk files.
    using enum Sameness;
    const FileFacts no_ids = facts(disk, none, in);
    const FileFacts elsewhere = facts(disk, none, other);
    EXPECT_FALSE(counts_as_one_file(no_ids, elsewhere, Two)) << "the locks show two";
    EXPECT_TRUE(counts_as_one_file(no_ids, elsewhere, One)) << "the locks show one";
    EXPECT_TRUE(counts_as_one_file(no_ids, elsewhere, Unknown)) << "nor the locks tell";
    EXPECT_TRUE(counts_as_one_file(no_ids, no_ids, Two)) << "one path: the locks are not asked";
    EXPECT_FALSE(
        counts_as_one_file(facts(disk, ids(7, 1, 70, 9)), facts(disk, ids(7, 2, 70, 8)), One))
        << "ids apart: the locks are not asked";
    EXPECT_FALSE(counts_as_one_file(facts(pipe, none), facts(pipe, none), One)) << "no disk file";
}

// A handle on a disk is a file to empty unless it is a folder or a volume; one whose
// attributes the system does not tell is a file all the same.
TEST(FileIdentity, ADiskFileIsOneUnlessItSaysOtherwise) {
    struct Row {
        DWORD type;
        BOOL has_attributes;
        DWORD attributes;
        bool disk_file;
    };
    const Row rows[] = {
        {FILE_TYPE_DISK, TRUE, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, true},
        {FILE_TYPE_DISK, FALSE, 0, true},
        {FILE_TYPE_DISK, FALSE, FILE_ATTRIBUTE_DIRECTORY, true},  // told nothing
        {FILE_TYPE_DISK, TRUE, FILE_ATTRIBUTE_DIRECTORY, false},
        {FILE_TYPE_DISK, TRUE, FILE_ATTRIBUTE_DEVICE, false},
        {FILE_TYPE_CHAR, FALSE, 0, false},
        {FILE_TYPE_PIPE, TRUE, FILE_ATTRIBUTE_NORMAL, false},
        {FILE_TYPE_UNKNOWN, FALSE, 0, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(is_disk_file(row.type, row.has_attributes, row.attributes), row.disk_file)
            << row.type << " " << row.has_attributes << " " << row.attributes;
}

// A file as a stand-in system tells of it. A call that fails still leaves something in what it
// was given, as nothing promises that it leaves it untouched.
struct ToldFile {
    DWORD type = FILE_TYPE_DISK;
    BOOL ids_told = TRUE;  // both kinds of ids
    // The final path at each call that asks for it, normalised or as opened; an empty one is
    // a failure.
    std::vector<std::wstring> paths;
    std::size_t path_calls = 0;
};

std::vector<DWORD> asked_forms;  // the form each call for a final path asked for

DWORD WINAPI told_type(HANDLE file) { return static_cast<ToldFile*>(file)->type; }

// The newer ids (FileIdInfo).
BOOL WINAPI told_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID into, DWORD) {
    EXPECT_EQ(kind, FileIdInfo);
    auto* ids = static_cast<FILE_ID_INFO*>(into);
    ids->VolumeSerialNumber = 70;
    std::memset(&ids->FileId, 9, sizeof ids->FileId);
    return static_cast<ToldFile*>(file)->ids_told;
}

BOOL WINAPI told_old_ids(HANDLE file, LPBY_HANDLE_FILE_INFORMATION into) {
    into->dwVolumeSerialNumber = 7;
    into->nFileIndexLow = 1;
    return static_cast<ToldFile*>(file)->ids_told;
}

// As GetFinalPathNameByHandleW: the length written with its null, or the size it needs.
DWORD WINAPI told_final_path(HANDLE file, LPWSTR into, DWORD size, DWORD form) {
    ToldFile& told = *static_cast<ToldFile*>(file);
    asked_forms.push_back(form);
    const std::wstring path =
        told.path_calls < told.paths.size() ? told.paths[told.path_calls] : L"";
    ++told.path_calls;
    if (path.empty()) return 0;
    const auto length = static_cast<DWORD>(path.size());
    if (length >= size) return length + 1;
    std::wmemcpy(into, path.c_str(), length + 1);
    return length;
}

// A lock no told file grants: a file system that has none.
BOOL WINAPI no_lock(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

// A lock every told file grants: two files the locks tell apart.
BOOL WINAPI any_lock(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED) { return TRUE; }

BOOL WINAPI any_unlock(HANDLE, DWORD, DWORD, DWORD, LPOVERLAPPED) { return TRUE; }

// Puts the told files in the table of system calls.
void use_told_files() {
    system_calls.get_file_type = told_type;
    system_calls.get_file_information_ex = told_information;
    system_calls.get_file_information = told_old_ids;
    system_calls.get_final_path_name = told_final_path;
    system_calls.lock_file = no_lock;
}

// What the system does not tell is not known, whatever a failed call left behind; a final
// path that changed between asking its size and reading it is none, and where the normalised
// path fails (a folder on it that a server does not let be read) the path as opened is asked
// for. Two disk files that tell nothing (a network share whose calls all fail) are taken for
// one unless their locks tell them apart; two pipes are not.
TEST(FileIdentity, WhatTheSystemDoesNotTellIsNotKnown) {
    const std::wstring path = L"\\\\?\\C:\\dir\\in.lst";
    const std::wstring longer = path + L".old";
    constexpr DWORD normalized = FILE_NAME_NORMALIZED;
    constexpr DWORD opened = FILE_NAME_OPENED;
    struct Row {
        const char* why;
        ToldFile file;
        BOOL has_ids;
        std::wstring path;
        std::vector<DWORD> forms;
    };
    const Row rows[] = {
        {"all told", {FILE_TYPE_DISK, TRUE, {path, path}}, TRUE, path, {normalized, normalized}},
        {"nothing told", {FILE_TYPE_DISK, FALSE, {}}, FALSE, L"", {normalized, opened}},
        {"ids only", {FILE_TYPE_DISK, TRUE, {}}, TRUE, L"", {normalized, opened}},
        {"the path as opened",
         {FILE_TYPE_DISK, TRUE, {L"", path, path}},
         TRUE,
         path,
         {normalized, opened, opened}},
        {"a path that grew meanwhile",
         {FILE_TYPE_DISK, TRUE, {path, longer}},
         TRUE,
         L"",
         {normalized, normalized}},
        {"a path that shrank meanwhile",
         {FILE_TYPE_DISK, TRUE, {longer, path}},
         TRUE,
         path,
         {normalized, normalized}},
        {"a path that went meanwhile",
         {FILE_TYPE_DISK, TRUE, {path, L""}},
         TRUE,
         L"",
         {normalized, normalized}},
    };
    FakeSystemCalls fakes;
    use_told_files();
    for (const Row& row : rows) {
        ToldFile file = row.file;
        asked_forms.clear();
        FileFacts facts = file_facts(&file);
        EXPECT_EQ(facts.type, row.file.type) << row.why;
        EXPECT_EQ(facts.ids.has_new, row.has_ids) << row.why;
        EXPECT_EQ(facts.ids.has_old, row.has_ids) << row.why;
        EXPECT_EQ(facts.path, row.path) << row.why;
        EXPECT_EQ(asked_forms, row.forms) << row.why;
        file.path_calls = 0;
        EXPECT_EQ(final_path(&file), row.path) << row.why;
    }
    for (DWORD type : {DWORD{FILE_TYPE_DISK}, DWORD{FILE_TYPE_PIPE}}) {
        ToldFile silent{type, FALSE, {}};
        ToldFile other = silent;
        EXPECT_EQ(same_file_handles(&silent, &other), type == FILE_TYPE_DISK) << type;
    }
    // Where the facts tell nothing, the locks are asked, and two files they tell apart are two.
    system_calls.lock_file = any_lock;
    system_calls.unlock_file = any_unlock;
    ToldFile silent{FILE_TYPE_DISK, FALSE, {}};
    ToldFile other = silent;
    EXPECT_FALSE(same_file_handles(&silent, &other));
}

// The locks, on real files: the byte locked through one handle is refused to another handle
// on the same file and granted on another file; no lock is left behind.
TEST(FileIdentity, TheLocksTellOneFileFromTwo) {
    ScratchDirectory folder;
    write_file(folder.path / "in.lst", "x\r\n");
    write_file(folder.path / "other.lst", "x\r\n");
    auto open = [&](const char* name, DWORD access) {
        return ::CreateFileW((folder.path / name).c_str(), access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE input = open("in.lst", GENERIC_READ);
    HANDLE output = open("in.lst", GENERIC_WRITE);
    HANDLE other = open("other.lst", GENERIC_WRITE);
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    using enum Sameness;
    for (int twice = 0; twice < 2; ++twice) {  // nothing left locked by the first time
        EXPECT_EQ(locks_sameness(output, input), One);
        EXPECT_EQ(locks_sameness(input, output), One);
        EXPECT_EQ(locks_sameness(other, input), Two);
    }
    for (HANDLE handle : {input, output, other}) ::CloseHandle(handle);
}

// The locks a stand-in file system grants: the first `granted` calls, then a refusal for
// `refusal`. Wine grants a lock even to a handle that may neither read nor write, which
// Windows refuses, and knows no file system without locks.
int granted = 0;
DWORD refusal = ERROR_SUCCESS;
int locked = 0;  // locks held

BOOL WINAPI told_lock(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED) {
    if (granted == 0) {
        ::SetLastError(refusal);
        return FALSE;
    }
    --granted;
    ++locked;
    return TRUE;
}

BOOL WINAPI told_unlock(HANDLE, DWORD, DWORD, DWORD, LPOVERLAPPED) {
    --locked;
    return TRUE;
}

// A lock refused for another reason than the other lock tells nothing, on either side; every
// lock granted is given back.
TEST(FileIdentity, ALockRefusedForAnotherReasonTellsNothing) {
    FakeSystemCalls fakes;
    system_calls.lock_file = told_lock;
    system_calls.unlock_file = told_unlock;
    using enum Sameness;
    struct Row {
        int granted;
        DWORD refusal;
        Sameness answer;
    };
    const Row rows[] = {
        {2, ERROR_SUCCESS, Two},
        {1, ERROR_LOCK_VIOLATION, One},
        {1, ERROR_ACCESS_DENIED, Unknown},
        {1, ERROR_NOT_SUPPORTED, Unknown},
        {0, ERROR_LOCK_VIOLATION, Unknown},  // somebody else holds the byte
        {0, ERROR_ACCESS_DENIED, Unknown},
    };
    for (const Row& row : rows) {
        granted = row.granted;
        refusal = row.refusal;
        EXPECT_EQ(locks_sameness(nullptr, nullptr), row.answer)
            << row.granted << " " << row.refusal;
        EXPECT_EQ(locked, 0) << row.granted << " " << row.refusal;
    }
}

}  // namespace
