/*
 * Decodes one strict UTF-8 sequence at a time and measures how much of a byte string is valid.
 * measureUtf8Sequence looks up the lead byte's sequence length and the allowed range of its first
 * continuation byte in describeLead, then checks each continuation byte and folds it into the code
 * point. validUtf8PrefixLength walks the string with it and skips runs of ASCII eight bytes at a
 * time.
 */
#include "Ploverkit/base/Utf8Sequence.h"

#include <cstdint>
#include <cstring>

namespace ploverkit {

namespace {

struct LeadByte {
    int continuationCount;   // -1: not a valid first byte
    unsigned char secondLow; // allowed range of the first continuation byte
    unsigned char secondHigh;
};

// The well-formed byte sequences of UTF-8 by their first byte.
LeadByte describeLead(unsigned char lead) {
    if (lead < 0x80)
        return {0, 0, 0};
    if (lead < 0xC2)
        return {-1, 0, 0};
    if (lead < 0xE0)
        return {1, 0x80, 0xBF};
    // 0xE0 and 0xF0 narrow the second byte to rule out overlong forms, 0xED to rule out the
    // surrogates U+D800 to U+DFFF, and 0xF4 to stay at or below U+10FFFF.
    if (lead == 0xE0)
        return {2, 0xA0, 0xBF};
    if (lead == 0xED)
        return {2, 0x80, 0x9F};
    if (lead < 0xF0)
        return {2, 0x80, 0xBF};
    if (lead == 0xF0)
        return {3, 0x90, 0xBF};
    if (lead < 0xF4)
        return {3, 0x80, 0xBF};
    if (lead == 0xF4)
        return {3, 0x80, 0x8F};
    return {-1, 0, 0};
}

bool eightBytesAreAscii(const unsigned char* data) {
    std::uint64_t word;
    // memcpy reads the eight bytes at any alignment, and the mask tests the top bit of each of
    // them.
    std::memcpy(&word, data, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

} // namespace

Utf8Sequence measureUtf8Sequence(std::string_view bytes, std::size_t position) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // position must be below bytes.size(), because the lead byte is read without a check.
    const LeadByte lead = describeLead(data[position]);
    if (lead.continuationCount < 0)
        return {Utf8Sequence::Kind::illFormed, 1};
    // The first byte holds 7, 5, 4 or 3 bits of the character; each further byte 6 more.
    char32_t character =
        data[position] & (lead.continuationCount == 0 ? 0x7F : 0x3F >> lead.continuationCount);
    std::size_t length = 1;
    for (int index = 0; index < lead.continuationCount; ++index) {
        if (position + length >= size)
            return {Utf8Sequence::Kind::truncated, length};
        const unsigned char byte = data[position + length];
        // Only the first continuation byte has a narrowed range. For example, 0xE0 0x80 fails here
        // as illFormed with length 1.
        const unsigned char low = index == 0 ? lead.secondLow : 0x80;
        const unsigned char high = index == 0 ? lead.secondHigh : 0xBF;
        if (byte < low || byte > high)
            return {Utf8Sequence::Kind::illFormed, length};
        character = character << 6 | (byte & 0x3F);
        ++length;
    }
    return {Utf8Sequence::Kind::complete, length, character};
}

std::size_t validUtf8PrefixLength(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t position = 0;
    while (position < size) {
        while (position + 8 <= size && eightBytesAreAscii(data + position))
            position += 8;
        if (position >= size)
            break;
        if (data[position] < 0x80) {
            ++position;
            continue;
        }
        const Utf8Sequence sequence = measureUtf8Sequence(bytes, position);
        // Returning the start of the bad or cut-off sequence keeps the prefix ending at a
        // character start.
        if (sequence.kind != Utf8Sequence::Kind::complete)
            return position;
        position += sequence.length;
    }
    return size;
}

} // namespace ploverkit
