#include "file_identity_win32.h"

#include <cstdint>
#include <cstring>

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

// The final paths' answer: one path is one file. Two paths that differ only in letter case
// are one file in a folder that ignores case and two in one that does not, which the paths do
// not tell. Other paths are two files unless they are two links to one: a file with one name,
// or two files with different counts of names, is not.
Sameness paths_answer(const FileFacts& a, const FileFacts& b) {
    if (a.path.empty() || b.path.empty()) return Sameness::Unknown;
    if (a.path == b.path) return Sameness::One;
    if (::CompareStringOrdinal(a.path.data(), static_cast<int>(a.path.size()), b.path.data(),
                               static_cast<int>(b.path.size()), TRUE) == CSTR_EQUAL)
        return Sameness::Unknown;
    if (a.links == 0 || b.links == 0) return Sameness::Unknown;
    return a.links == 1 || a.links != b.links ? Sameness::Two : Sameness::Unknown;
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

bool counts_as_one_file(const FileFacts& a, const FileFacts& b) {
    if (a.type != b.type) return false;  // a disk file, a pipe and a device are never one
    Sameness by_ids = ids_sameness(a.ids, b.ids);
    Sameness by_paths = paths_answer(a, b);
    // Two handles reached by one final path are one file whatever their ids say: some file
    // systems change ids between openings.
    if (by_ids == Sameness::One || by_paths == Sameness::One) return true;
    if (by_ids == Sameness::Two || by_paths == Sameness::Two) return false;
    // Neither tells: a disk file counts as the other, so that nothing is cut or overwritten
    // on a guess. A pipe or a device opened by name is always another than one already open.
    return a.type == FILE_TYPE_DISK;
}

std::wstring final_path(HANDLE handle) {
    DWORD size = system_calls.get_final_path_name(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    std::wstring path(size, L'\0');
    DWORD length =
        system_calls.get_final_path_name(handle, path.data(), size, FILE_NAME_NORMALIZED);
    path.resize(length < size ? length : 0);  // none, or a path grown meanwhile: no answer
    return path;
}

FileFacts file_facts(HANDLE handle) {
    FileFacts facts;
    facts.type = system_calls.get_file_type(handle);
    facts.ids = file_ids(handle);
    facts.path = final_path(handle);
    FILE_STANDARD_INFO standard{};
    if (system_calls.get_file_information_ex(handle, FileStandardInfo, &standard, sizeof standard))
        facts.links = standard.NumberOfLinks;
    return facts;
}

bool same_file_handles(HANDLE a, HANDLE b) {
    return counts_as_one_file(file_facts(a), file_facts(b));
}

bool is_disk_file(DWORD type, BOOL has_attributes, DWORD attributes) {
    return type == FILE_TYPE_DISK &&
           (!has_attributes ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0);
}
