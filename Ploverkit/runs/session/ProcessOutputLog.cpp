/*
 * Turns raw output chunks into the kept plain text. append writes the held bytes and the filtered
 * chunk straight onto the end of text_, then decodeAppendedBytes keeps the complete UTF-8 prefix
 * in place, moves an unfinished tail to undecodedBytes_ and trims. The escape state and the CR
 * flag persist between calls, so a sequence or CR LF pair split across chunks filters as if it
 * came whole. startOffset_ absorbs every byte trimmed or reset away, keeping absolute offsets
 * stable.
 */
#include "Ploverkit/runs/session/ProcessOutputLog.h"

#include "Ploverkit/runs/session/GraphemeBoundary.h"
#include "Ploverkit/runs/terminal/Utf8Carry.h"

#include <cstring>

namespace ploverkit {

namespace {

constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kBell = 0x07;

// Past this, storage left over from a huge chunk is given back after a trim.
constexpr std::size_t kRetainedCapacity = 8u << 20;

// Whether any of the eight bytes is below 0x20: the only bytes the normal state does not
// copy straight through are LF, CR and ESC, all of them control characters.
bool mayHoldControlByte(const unsigned char* data) {
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    // Subtracting 0x20 from each byte borrows into its high bit only for bytes below 0x20, and
    // ~word masks bytes that already had it: 0x0A becomes 0xEA and is flagged, 0x41 becomes 0x21
    // and is not. A flagged word only falls through to the byte loop.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    return ((word - ones * 0x20) & ~word & highBits) != 0;
}

bool isFilteredInNormalState(unsigned char byte) {
    return byte == kLineFeed || byte == kCarriageReturn || byte == kEscape;
}

} // namespace

void ProcessOutputLog::append(std::string_view chunk) {
    if (chunk.empty())
        return;

    // The held bytes and the filter's output are assembled right at the end of the text,
    // and only the part that does not decode is moved out again.
    const std::size_t decodedEnd = text_.size();
    // The filter never emits more bytes than it reads, so this size bounds the output; the
    // pointers are taken after the resize, which may move the storage.
    text_.resize(decodedEnd + undecodedBytes_.size() + chunk.size());
    char* const heldStart = text_.data() + decodedEnd;
    if (!undecodedBytes_.empty())
        std::memcpy(heldStart, undecodedBytes_.data(), undecodedBytes_.size());
    char* const emittedStart = heldStart + undecodedBytes_.size();
    char* const emittedEnd = filterInto(chunk, emittedStart);
    // When everything was filtered away, the held bytes stay in undecodedBytes_ and the text
    // returns to its old size.
    if (emittedEnd == emittedStart) {
        text_.resize(decodedEnd);
        return;
    }
    text_.resize(std::size_t(emittedEnd - text_.data()));
    decodeAppendedBytes(decodedEnd);
}

char* ProcessOutputLog::filterInto(std::string_view chunk, char* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(chunk.data());
    const auto* const end = in + chunk.size();
    EscapeState state = escapeState_;
    bool lastWasCR = lastWasCR_;

    while (in < end) {
        if (state == EscapeState::normal) {
            const auto* const runStart = in;
            // Words with no byte below 0x20 are skipped eight at a time; the byte loop then copies
            // other control bytes, such as tab or BEL, through unchanged.
            while (end - in >= 8 && !mayHoldControlByte(in))
                in += 8;
            while (in < end && !isFilteredInNormalState(*in))
                ++in;
            if (in != runStart) {
                std::memcpy(out, runStart, std::size_t(in - runStart));
                out += in - runStart;
                // Any copied byte ends a pending CR, so CR, x, LF gives two line breaks.
                lastWasCR = false;
            }
            if (in == end)
                break;
            const unsigned char byte = *in++;
            if (byte == kLineFeed) {
                // The LF of a CR LF pair was already emitted for the CR.
                if (lastWasCR)
                    lastWasCR = false;
                else
                    *out++ = '\n';
            } else if (byte == kCarriageReturn) {
                *out++ = '\n';
                // The line break is written at once and the flag remembers the CR, so an LF
                // arriving first in the next chunk is still swallowed.
                lastWasCR = true;
            } else {
                state = EscapeState::escape;
            }
            continue;
        }

        const unsigned char byte = *in++;
        switch (state) {
        case EscapeState::normal:
            break;
        case EscapeState::escape:
            // The byte after ESC is never emitted; '(' to '+' also drop one byte more, and any
            // other byte ends a two-byte sequence.
            if (byte == '[')
                state = EscapeState::csi;
            else if (byte == ']')
                state = EscapeState::osc;
            else if (byte >= '(' && byte <= '+')
                state = EscapeState::skipOne;
            else
                state = EscapeState::normal;
            break;
        case EscapeState::csi:
            // Bytes 0x20 to 0x3F keep the sequence open; the first byte outside that range ends it
            // and is dropped as well.
            if (byte < 0x20 || byte > 0x3F)
                state = EscapeState::normal;
            break;
        case EscapeState::osc:
            if (byte == kBell)
                state = EscapeState::normal;
            else if (byte == kEscape)
                state = EscapeState::oscEscape;
            break;
        case EscapeState::oscEscape:
            if (byte == '\\')
                state = EscapeState::normal;
            else if (byte != kEscape)
                state = EscapeState::osc;
            break;
        case EscapeState::skipOne:
            state = EscapeState::normal;
            break;
        }
    }

    escapeState_ = state;
    lastWasCR_ = lastWasCR;
    return out;
}

void ProcessOutputLog::decodeAppendedBytes(std::size_t decodedEnd) {
    const std::string_view pending(text_.data() + decodedEnd, text_.size() - decodedEnd);
    // Only the prefix this decision accepts stays in text_; the rest waits in undecodedBytes_ for
    // the next chunk.
    const Utf8CarryDecision decision = decideUtf8Carry(pending);
    switch (decision.action) {
    case Utf8CarryDecision::Action::decodePrefix:
        undecodedBytes_.assign(pending.substr(decision.prefixLength));
        text_.resize(decodedEnd + decision.prefixLength);
        break;
    case Utf8CarryDecision::Action::holdAll:
        undecodedBytes_.assign(pending);
        text_.resize(decodedEnd);
        break;
    case Utf8CarryDecision::Action::repairPrefix: {
        std::string repaired;
        appendRepairedUtf8(repaired, pending.substr(0, decision.prefixLength));
        undecodedBytes_.assign(pending.substr(decision.prefixLength));
        text_.resize(decodedEnd);
        text_.append(repaired);
        break;
    }
    }
    if (text_.size() != decodedEnd)
        trimIfNeeded();
}

void ProcessOutputLog::trimIfNeeded() {
    if (text_.size() <= kTrimThreshold)
        return;
    // For 262,145 bytes the cut is the first boundary at or after byte 131,073, leaving at most
    // 131,072; kept bytes keep their offsets because startOffset_ grows by the cut.
    const std::size_t cut = nextGraphemeBoundary(text_, text_.size() - kKeptAfterTrim);
    text_.erase(0, cut);
    startOffset_ += std::int64_t(cut);
    if (text_.capacity() > kRetainedCapacity)
        text_.shrink_to_fit();
}

void ProcessOutputLog::reset() {
    // Counting the dropped text into startOffset_ keeps endOffset where it was, so a reader
    // holding it gets only later output.
    startOffset_ += std::int64_t(text_.size());
    text_.clear();
    undecodedBytes_.clear();
    escapeState_ = EscapeState::normal;
    lastWasCR_ = false;
}

std::string ProcessOutputLog::outputSince(std::int64_t offset) const {
    // Offsets come from outside readers: compare before subtracting so none can overflow.
    const std::size_t position = offset > startOffset_ ? std::size_t(offset - startOffset_) : 0;
    if (position >= text_.size())
        return {};
    return text_.substr(nextGraphemeBoundary(text_, position));
}

} // namespace ploverkit
