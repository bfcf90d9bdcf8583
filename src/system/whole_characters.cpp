#include "whole_characters.h"

std::size_t whole_characters(const char* text, std::size_t length, std::size_t room) {
    if (length <= room) return length;
    // A continuation byte (10xxxxxx) at the cut belongs to a character that started before.
    while (room != 0 && (static_cast<unsigned char>(text[room]) & 0xC0u) == 0x80u) --room;
    return room;
}
