#include "output_writer.h"

#include <algorithm>

#include "system_io.h"

void open_writer(OutputWriter& writer, ByteSink sink, std::size_t block) {
    writer.sink = sink;
    writer.size = 0;
    writer.complete.store(0);
    writer.failed = false;
    writer.sink.failure = 0;
    writer.in_sink = 0;
    writer.flush_at = block;
    if (writer.capacity < block + block / 4) {
        writer.data.reset();
        writer.capacity = 0;
        grow_writer(writer, block + block / 4);
    }
}

namespace {

// Room for the UTF-16 of `text_bytes` of text, or none when the sink writes bytes as they are.
std::unique_ptr<unsigned char[]> room_to_encode(const ByteSink& sink, std::size_t text_bytes) {
    if (sink.utf16.encoding == TextEncoding::Bytes) return nullptr;
    return std::make_unique_for_overwrite<unsigned char[]>(utf16_room_for(text_bytes));
}

// Hands the sink the writer's room to encode in; called while exit events are held.
void lend_room(OutputWriter& writer) {
    writer.sink.utf16.room = writer.encoded.get();
    writer.sink.utf16.room_size = writer.encoded ? utf16_room_for(writer.capacity) : 0;
}

}  // namespace

void write_text_as(OutputWriter& writer, TextEncoding encoding) {
    ByteSink sink = writer.sink;
    write_as(sink, encoding);
    auto encoded = room_to_encode(sink, writer.capacity);
    hold_exit_events();
    writer.sink = sink;
    writer.encoded.swap(encoded);
    lend_room(writer);
    release_exit_events();
}

void grow_writer(OutputWriter& writer, std::size_t count) {
    std::size_t wanted = std::max(writer.size + count, 2 * writer.capacity);
    auto bigger = std::make_unique_for_overwrite<char[]>(wanted);
    auto encoded = room_to_encode(writer.sink, wanted);
    if (writer.size != 0) std::memcpy(bigger.get(), writer.data.get(), writer.size);
    hold_exit_events();
    writer.data.swap(bigger);
    writer.capacity = wanted;
    if (encoded) {
        writer.encoded.swap(encoded);
        lend_room(writer);
    }
    release_exit_events();
}

namespace {

// Writes the first `complete` bytes of the buffer, all whole lines, to the sink. When the
// sink takes only part (a full disk, a file-size limit), the file is cut back to the end of
// the last whole line in it, so that it never ends in part of one, and the writer fails.
// Touches nothing but the writer and the sink, so an exit action may call it.
void write_whole_lines(OutputWriter& writer, std::size_t complete) {
    std::size_t written = 0;
    if (write_text(writer.sink, writer.data.get(), complete, &written)) {
        writer.in_sink += complete;
        return;
    }
    writer.failed = true;
    const char* data = writer.data.get();
    std::size_t whole = written;
    while (whole != 0 && data[whole - 1] != '\n') --whole;
    writer.in_sink += whole;
    if (whole != written) cut_text(writer.sink, writer.in_sink);
}

}  // namespace

bool flush_writer(OutputWriter& writer) {
    std::size_t complete = writer.complete.load(std::memory_order_relaxed);
    if (complete == 0) return !writer.failed;
    hold_exit_events();
    // After a failure the lines are dropped, so a dead sink does not make the buffer grow.
    if (!writer.failed) write_whole_lines(writer, complete);
    std::size_t rest = writer.size - complete;
    if (rest != 0) std::memmove(writer.data.get(), writer.data.get() + complete, rest);
    writer.size = rest;
    writer.complete.store(0, std::memory_order_relaxed);
    release_exit_events();
    return !writer.failed;
}

void write_completed_lines(void* writer_address) {
    auto& writer = *static_cast<OutputWriter*>(writer_address);
    // Acquire: the bytes of the lines this count covers are seen whole, even from the thread
    // a console event runs on.
    std::size_t complete = writer.complete.load(std::memory_order_acquire);
    if (!writer.failed && complete != 0 && writer.sink.fd >= 0) write_whole_lines(writer, complete);
}
