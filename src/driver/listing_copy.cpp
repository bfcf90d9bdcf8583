#include "listing_copy.h"

#include "system_io.h"

namespace {

// Notes that the copy failed for the reason the system call just failed for.
void copy_failed(ListingCopy& copy) {
    copy.copy_failure = last_failure();
    copy.why_not_copied = "the temporary copy of the piped listing could not be written in ";
    copy.why_not_copied += copy.folder;
}

// Reads what the pipe gives and adds it to the copy before handing it on, so that the copy
// always holds every byte a pass has seen.
std::ptrdiff_t read_and_copy(void* context, char* into, std::size_t capacity) {
    ListingCopy& copy = *static_cast<ListingCopy*>(context);
    std::ptrdiff_t got = read_from(copy.pipe_fd, into, capacity);
    if (got < 0) {
        copy.read_failure = last_failure();
        return -1;
    }
    if (!write_to(copy.copy_fd, into, static_cast<std::size_t>(got))) {
        copy_failed(copy);
        return -1;
    }
    return got;
}

}  // namespace

bool needs_copy(int fd) { return is_unnamed_pipe(fd); }

bool is_standard_input_pipe(int fd) { return is_unnamed_pipe(fd) && same_file(fd, kStandardInput); }

bool start_copy(ListingCopy& copy, int pipe_fd) {
    copy.pipe_fd = pipe_fd;
    copy.folder = temporary_folder();
    copy.copy_fd = open_unnamed_file(copy.folder);
    if (copy.copy_fd < 0) copy_failed(copy);
    return copy.copy_fd >= 0;
}

ByteSource copying_source(ListingCopy& copy) {
    ByteSource source;
    source.read = read_and_copy;
    source.context = &copy;
    return source;
}

bool reread_copy(ListingCopy& copy, ByteSource& source) {
    if (!rewind_file(copy.copy_fd)) {
        copy_failed(copy);
        return false;
    }
    source = file_source(copy.copy_fd);
    return true;
}

void end_copy(ListingCopy& copy) {
    if (copy.copy_fd >= 0) close_file(copy.copy_fd);
    copy.copy_fd = -1;
}
