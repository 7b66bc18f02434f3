#include "Ploverkit/runs/terminal/Utf8Carry.h"

#include <cstdint>
#include <cstring>

namespace ploverkit {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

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

// Number of bytes, from `position`, that belong to a well-formed or truncated-but-so-far
// valid sequence; `complete` tells which.
std::size_t measureSequence(const unsigned char* data, std::size_t size, std::size_t position,
                            bool& complete) {
    const LeadByte lead = describeLead(data[position]);
    if (lead.continuationCount < 0) {
        complete = false;
        return 1;
    }
    std::size_t length = 1;
    for (int index = 0; index < lead.continuationCount; ++index) {
        if (position + length >= size) {
            complete = false;
            return length;
        }
        const unsigned char byte = data[position + length];
        const unsigned char low = index == 0 ? lead.secondLow : 0x80;
        const unsigned char high = index == 0 ? lead.secondHigh : 0xBF;
        if (byte < low || byte > high) {
            complete = false;
            return length;
        }
        ++length;
    }
    complete = true;
    return length;
}

// The length of the character `bytes` ends in the middle of (its first 1 to 3 bytes, so
// far well-formed), or 0 when they end between characters or in an ill-formed sequence.
std::size_t unfinishedCharacterLength(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const std::size_t start = size - back;
        if ((data[start] & 0xC0) == 0x80)
            continue; // a continuation byte: the character starts further back
        bool complete = false;
        const std::size_t length = measureSequence(data, size, start, complete);
        return !complete && length == back && describeLead(data[start]).continuationCount > 0 ? back
                                                                                              : 0;
    }
    return 0;
}

bool eightBytesAreAscii(const unsigned char* data) {
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

} // namespace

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
        bool complete = false;
        const std::size_t length = measureSequence(data, size, position, complete);
        if (!complete)
            return position;
        position += length;
    }
    return size;
}

void appendRepairedUtf8(std::string& out, std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    out.reserve(out.size() + size + size / 2);
    std::size_t position = 0;
    while (position < size) {
        const std::size_t validLength = validUtf8PrefixLength(bytes.substr(position));
        out.append(bytes.data() + position, validLength);
        position += validLength;
        if (position >= size)
            break;
        bool complete = false;
        position += measureSequence(data, size, position, complete);
        out.append(kReplacementCharacter);
    }
}

Utf8CarryDecision decideUtf8Carry(std::string_view pending) {
    const std::size_t size = pending.size();
    const std::size_t valid = validUtf8PrefixLength(pending);
    // A prefix is valid exactly when it ends at a character start no later than `valid`,
    // so the smallest working k is size - valid, when that is at most 3.
    if (size - valid <= 3)
        return {Utf8CarryDecision::Action::decodePrefix, valid};
    if (size <= kMaxHeldUtf8Bytes)
        return {Utf8CarryDecision::Action::holdAll, 0};
    return {Utf8CarryDecision::Action::repairPrefix, size - unfinishedCharacterLength(pending)};
}

std::string Utf8CarryDecoder::decode(std::string_view piece) {
    held_.append(piece);
    std::string decoded;
    const Utf8CarryDecision decision = decideUtf8Carry(held_);
    switch (decision.action) {
    case Utf8CarryDecision::Action::decodePrefix:
        if (decision.prefixLength == held_.size()) {
            decoded.swap(held_);
        } else {
            decoded.assign(held_, 0, decision.prefixLength);
            held_.erase(0, decision.prefixLength);
        }
        break;
    case Utf8CarryDecision::Action::holdAll:
        break;
    case Utf8CarryDecision::Action::repairPrefix:
        appendRepairedUtf8(decoded, std::string_view(held_).substr(0, decision.prefixLength));
        held_.erase(0, decision.prefixLength);
        break;
    }
    return decoded;
}

} // namespace ploverkit
