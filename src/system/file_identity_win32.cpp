#include "file_identity_win32.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "system_calls_win32.h"

namespace {

bool has_id(const FILE_ID_INFO& info) {
    for (unsigned char byte : info.FileId.Identifier)
        if (byte != 0) return true;
    return false;
}

bool has_id(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.nFileIndexHigh | info.nFileIndexLow) != 0;
}

// The ids' answer for one kind of id: ids apart are two files; equal ids are one file where
// both serials show one volume, and tell nothing where a serial is zero.
Sameness ids_answer(bool ids_equal, std::uint64_t serial_a, std::uint64_t serial_b) {
    if (!ids_equal) return Sameness::Two;
    if (serial_a == 0 || serial_b == 0) return Sameness::Unknown;
    return serial_a == serial_b ? Sameness::One : Sameness::Two;
}

// The final paths' answer: one path is one file. Other paths tell nothing: a server builds
// the path from the name the file was opened by, so one file there has as many paths as the
// server has names, and letters apart in case are one file in a folder that ignores case.
Sameness paths_answer(const FileFacts& a, const FileFacts& b) {
    if (a.path.empty() || b.path.empty()) return Sameness::Unknown;
    return a.path == b.path ? Sameness::One : Sameness::Unknown;
}

FileIds file_ids(HANDLE handle) {
    FileIds ids;
    ids.has_new =
        system_calls.get_file_information_ex(handle, FileIdInfo, &ids.new_id, sizeof ids.new_id);
    ids.has_old = system_calls.get_file_information(handle, &ids.old_id);
    return ids;
}

}  // namespace

Sameness ids_sameness(const FileIds& a, const FileIds& b) {
    // The 128-bit id and 64-bit volume serial, unique on every file system that gives them.
    if (a.has_new && b.has_new && has_id(a.new_id) && has_id(b.new_id)) {
        return ids_answer(
            std::memcmp(&a.new_id.FileId, &b.new_id.FileId, sizeof a.new_id.FileId) == 0,
            a.new_id.VolumeSerialNumber, b.new_id.VolumeSerialNumber);
    }
    // Where that is missing (older systems, some file systems): the serial and the 64-bit
    // index, which is not unique on ReFS.
    if (a.has_old && b.has_old && has_id(a.old_id) && has_id(b.old_id)) {
        return ids_answer(a.old_id.nFileIndexHigh == b.old_id.nFileIndexHigh &&
                              a.old_id.nFileIndexLow == b.old_id.nFileIndexLow,
                          a.old_id.dwVolumeSerialNumber, b.old_id.dwVolumeSerialNumber);
    }
    return Sameness::Unknown;
}

Sameness facts_sameness(const FileFacts& a, const FileFacts& b) {
    if (a.type != b.type) return Sameness::Two;  // a disk file, a pipe and a device are never one
    Sameness by_ids = ids_sameness(a.ids, b.ids);
    // Two handles reached by one final path are one file whatever their ids say: some file
    // systems change ids between openings.
    if (by_ids == Sameness::One || paths_answer(a, b) == Sameness::One) return Sameness::One;
    return by_ids;
}

bool counts_as_one_file(const FileFacts& a, const FileFacts& b, Sameness by_locks) {
    Sameness by_facts = facts_sameness(a, b);
    if (by_facts != Sameness::Unknown) return by_facts == Sameness::One;
    // A pipe or a device opened by name is always another than one already open.
    if (a.type != FILE_TYPE_DISK) return false;
    // Neither tells: what the file system enforces does, and where that cannot tell either,
    // a disk file counts as the other, so that nothing is cut or overwritten on a guess.
    return by_locks != Sameness::Two;
}

Sameness locks_sameness(HANDLE a, HANDLE b) {
    // The byte below 2^63, far past any listing's end, where nobody else locks.
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    constexpr DWORD kExclusiveNow = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    if (!system_calls.lock_file(a, kExclusiveNow, 0, 1, 0, &at)) return Sameness::Unknown;
    OVERLAPPED again = at;
    Sameness answer = Sameness::Two;
    if (!system_calls.lock_file(b, kExclusiveNow, 0, 1, 0, &again))
        answer = ::GetLastError() == ERROR_LOCK_VIOLATION ? Sameness::One : Sameness::Unknown;
    else
        system_calls.unlock_file(b, 0, 1, 0, &again);
    system_calls.unlock_file(a, 0, 1, 0, &at);
    return answer;
}

std::wstring final_path(HANDLE handle) {
    // A normalised path needs every folder on it to be readable, which a server may refuse;
    // the path as opened needs none.
    for (DWORD form : {FILE_NAME_NORMALIZED, FILE_NAME_OPENED}) {
        DWORD size = system_calls.get_final_path_name(handle, nullptr, 0, form);
        if (size == 0) continue;
        std::wstring path(size, L'\0');
        DWORD length = system_calls.get_final_path_name(handle, path.data(), size, form);
        path.resize(length < size ? length : 0);  // a path grown meanwhile: no answer
        return path;
    }
    return {};
}

FileFacts file_facts(HANDLE handle) {
    FileFacts facts;
    facts.type = system_calls.get_file_type(handle);
    facts.ids = file_ids(handle);
    facts.path = final_path(handle);
    return facts;
}

bool same_file_handles(HANDLE a, HANDLE b) {
    FileFacts facts_a = file_facts(a);
    FileFacts facts_b = file_facts(b);
    bool ask_locks =
        facts_a.type == FILE_TYPE_DISK && facts_sameness(facts_a, facts_b) == Sameness::Unknown;
    return counts_as_one_file(facts_a, facts_b,
                              ask_locks ? locks_sameness(a, b) : Sameness::Unknown);
}

bool is_disk_file(DWORD type, BOOL has_attributes, DWORD attributes) {
    return type == FILE_TYPE_DISK &&
           (!has_attributes ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0);
}
