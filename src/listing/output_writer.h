// Buffered writer of output listing lines. Bytes reach the sink only in whole lines, and
// every completed line can be pushed out at any moment, even from a signal handler.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "speed_tricks.h"
#include "text_stream.h"

struct OutputWriter {
    TextSink sink;
    std::unique_ptr<char[]> data;  // pending bytes, [0, size); replaced only while exit
                                   // events are held
    std::size_t size = 0;          // size <= capacity
    std::size_t capacity = 0;
    std::atomic<std::size_t> complete{0};  // [0, complete) holds whole lines; complete <= size
    std::size_t flush_at = 0;              // flush once this many bytes are complete
    bool failed = false;                   // a write failed; nothing more is written
    std::uint64_t in_sink = 0;             // text written to the sink, all of it whole lines
    // Where a UTF-16 sink makes the bytes of a flush, room for `capacity` bytes of text, so that
    // every flush goes to the system as one write; replaced only while exit events are held.
    std::unique_ptr<unsigned char[]> encoded;
};

static_assert(std::atomic<std::size_t>::is_always_lock_free,
              "the signal handler reads `complete` without locks");

// Prepares `writer` to write to `sink`, as its bytes, buffering about `block` bytes between
// writes.
void open_writer(OutputWriter& writer, ByteSink sink, std::size_t block = kDefaultBlock);

// Makes the writer, which holds nothing complete yet, write its text as `encoding` (Bytes,
// Utf16LE or Utf16BE): a UTF-16 sink gets room for the UTF-16 of all the writer can hold, so
// that each flush, an exit action's too, is one write that ends at a line end. Throws
// std::bad_alloc when memory runs out.
void write_text_as(OutputWriter& writer, TextEncoding encoding);

// Makes room for `count` more bytes; throws std::bad_alloc when memory runs out.
void grow_writer(OutputWriter& writer, std::size_t count);

// Appends `bytes`; throws std::bad_alloc when memory runs out.
inline void put_bytes(OutputWriter& writer, std::string_view bytes) {
    if (writer.capacity - writer.size < bytes.size()) grow_writer(writer, bytes.size());
    if (!bytes.empty()) std::memcpy(writer.data.get() + writer.size, bytes.data(), bytes.size());
    writer.size += bytes.size();
}

// Bytes past the end of the text that copy_text may overwrite; room_for leaves them free.
inline constexpr std::size_t kCopySlack = 16;

// Returns where the next byte goes, once there is room for `count` more bytes and kCopySlack
// after them; the caller writes there and hands the new end to `commit`. Throws std::bad_alloc.
inline char* room_for(OutputWriter& writer, std::size_t count) {
    if (writer.capacity - writer.size < count + kCopySlack) grow_writer(writer, count + kCopySlack);
    return writer.data.get() + writer.size;
}

// Takes the bytes written at room_for's answer up to `end`, which lies within the room asked.
inline void commit(OutputWriter& writer, const char* end) {
    writer.size = static_cast<std::size_t>(end - writer.data.get());
}

// Copies `text` to `to` and returns its end. Short texts move as one 16-byte block, so `text`
// must be followed by readable bytes (as every line a LineReader hands out is) and `to` by
// kCopySlack free ones.
inline char* copy_text(char* to, std::string_view text) {
    if (kOverCopy && text.size() <= kCopySlack)
        std::memcpy(to, text.data(), kCopySlack);
    else
        std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// Writes every complete line to the sink. Returns false once any write has failed.
bool flush_writer(OutputWriter& writer);

// Writes the complete lines of the OutputWriter at `writer` to its file, from an event that
// ends the run, cutting the file back to its last whole line when the disk takes only part:
// allocates nothing, and touches no memory but the writer's.
void write_completed_lines(void* writer);

// Makes everything put so far complete: it is then never lost. Release: an exit action that
// reads the count, on any thread, sees every byte it covers.
inline void complete_bytes(OutputWriter& writer) {
    writer.complete.store(writer.size, std::memory_order_release);
}

// Ends the line being composed with CR LF; it is then complete and never lost.
inline void end_line(OutputWriter& writer) {
    put_bytes(writer, "\r\n");
    complete_bytes(writer);
    if (writer.size >= writer.flush_at) flush_writer(writer);
}
