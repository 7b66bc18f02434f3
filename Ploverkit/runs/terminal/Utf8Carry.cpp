#include "Ploverkit/runs/terminal/Utf8Carry.h"

namespace ploverkit {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the character `bytes` ends in the middle of (its first 1 to 3 bytes, so
// far well-formed), or 0 when they end between characters or in an ill-formed sequence.
std::size_t unfinishedCharacterLength(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const std::size_t start = size - back;
        if ((static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80)
            continue; // a continuation byte: the character starts further back
        return measureUtf8Sequence(bytes, start).kind == Utf8Sequence::Kind::truncated ? back : 0;
    }
    return 0;
}

} // namespace

void appendRepairedUtf8(std::string& out, std::string_view bytes) {
    const std::size_t size = bytes.size();
    out.reserve(out.size() + size + size / 2);
    std::size_t position = 0;
    while (position < size) {
        const std::size_t validLength = validUtf8PrefixLength(bytes.substr(position));
        out.append(bytes.data() + position, validLength);
        position += validLength;
        if (position >= size)
            break;
        position += measureUtf8Sequence(bytes, position).length;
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
