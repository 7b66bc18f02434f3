/*
 * Checks a JSON document byte by byte and builds a value tree whose object members keep their
 * written order, repeated keys included. parseDocument drives a recursive descent: parseValue
 * picks parseString, scanNumber, parseArray, parseObject or expectLiteral from the first byte.
 * Each of these advances the shared index_ and, on a fault, returns false after makeError records
 * it, which ends the parse. Numbers are checked but their digits are not kept. Strings are decoded
 * to UTF-8: endOfPlainRun finds the plain runs, validSequenceLength checks multi-byte sequences,
 * and depth_ bounds the nesting of arrays and objects.
 */
#include "Ploverkit/projects/OrderedJSONParser.h"

#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ploverkit {

namespace {

bool isWhitespace(unsigned char byte) {
    return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t';
}

bool isDigit(unsigned char byte) {
    return byte >= '0' && byte <= '9';
}

// Bytes that end a plain run inside a string: the quote, the backslash, control
// characters, and the lead of a multi-byte sequence (which is validated on its own).
constexpr std::array<bool, 256> kEndsPlainRun = [] {
    // Built at compile time; the true entries are the bytes at which the byte-by-byte loop in
    // endOfPlainRun stops.
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[static_cast<std::size_t>(byte)] =
            byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80;
    return table;
}();

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when the bytes
// there are not one (overlong forms, encoded surrogates, values above U+10FFFF, stray
// continuation bytes and sequences cut short are all rejected).
std::size_t validSequenceLength(std::string_view bytes, std::size_t at) {
    const auto byteAt = [&](std::size_t offset) {
        // Past the end it gives 0, which no continuation range accepts, so a sequence cut short
        // yields 0 without reading out of bounds.
        return at + offset < bytes.size() ? static_cast<unsigned char>(bytes[at + offset]) : 0u;
    };
    const auto inRange = [](unsigned byte, unsigned low, unsigned high) {
        return byte >= low && byte <= high;
    };
    const unsigned lead = byteAt(0);
    // C0 and C1 could only encode ASCII in an overlong form, so two-byte leads start at C2.
    if (inRange(lead, 0xC2, 0xDF))
        return inRange(byteAt(1), 0x80, 0xBF) ? 2 : 0;
    if (inRange(lead, 0xE0, 0xEF)) {
        // After E0 the second byte must be A0 or more, which rules out overlong forms; after ED it
        // must be at most 9F, which rules out surrogates. For example, ED A0 80 would be U+D800
        // and yields 0.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return inRange(byteAt(1), low, high) && inRange(byteAt(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (inRange(lead, 0xF0, 0xF4)) {
        // F0 needs 90 or more (no overlong form), and F4 caps at 8F so nothing passes U+10FFFF;
        // leads F5 and above fall through to 0.
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return inRange(byteAt(1), low, high) && inRange(byteAt(2), 0x80, 0xBF) &&
                       inRange(byteAt(3), 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

// The index of the first byte at or after `from` that ends a plain run, or the size.
std::size_t endOfPlainRun(std::string_view bytes, std::size_t from) {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // Signed compare: bytes 0x80 and above are negative, so "less than 0x20" catches them too.
    const __m128i space = _mm_set1_epi8(0x20);
    // Tests 16 bytes at a time. When a quote sits at offset 5 of the chunk, bit 5 is the lowest
    // set bit of the mask, ctz gives 5, and at + 5 is returned.
    while (at + 16 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmplt_epi8(chunk, space));
        const int mask = _mm_movemask_epi8(stops);
        if (mask != 0)
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        at += 16;
    }
#endif
    // Finishes the tail of fewer than 16 bytes, or the whole input without SSE2, using the table.
    while (at < size && !kEndsPlainRun[static_cast<unsigned char>(data[at])])
        ++at;
    return at;
}

// Scalars reach here from parseEscape, at most 0x10FFFF. For example, 0xE9 takes the two-byte
// branch: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUTF8(std::string& out, std::uint32_t scalar) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        const char encoded[] = {static_cast<char>(0xC0 | (scalar >> 6)),
                                static_cast<char>(0x80 | (scalar & 0x3F))};
        out.append(encoded, 2);
    } else if (scalar < 0x10000) {
        const char encoded[] = {static_cast<char>(0xE0 | (scalar >> 12)),
                                static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)),
                                static_cast<char>(0x80 | (scalar & 0x3F))};
        out.append(encoded, 3);
    } else {
        const char encoded[] = {static_cast<char>(0xF0 | (scalar >> 18)),
                                static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)),
                                static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)),
                                static_cast<char>(0x80 | (scalar & 0x3F))};
        out.append(encoded, 4);
    }
}

} // namespace

std::string OrderedJSONError::description() const {
    // For example, "Invalid number near byte 7".
    return message + " near byte " + std::to_string(byteIndex);
}

OrderedJSONParser::OrderedJSONParser(std::string_view bytes)
    : bytes_(bytes) {}

OrderedJSONParseResult OrderedJSONParser::parseDocument(std::string_view bytes) {
    OrderedJSONParser parser(bytes);
    OrderedJSONValue value;
    // Only whitespace may surround the single top-level value; anything after it is reported as
    // "Unexpected content" at its first byte.
    parser.skipWhitespace();
    if (parser.parseValue(value)) {
        parser.skipWhitespace();
        if (!parser.atEnd())
            parser.makeError("Unexpected content");
    }
    // A value half-built before the fault is dropped; only the error is returned.
    if (parser.error_)
        return unexpected(std::move(*parser.error_));
    return value;
}

void OrderedJSONParser::skipWhitespace() {
    while (index_ < bytes_.size() && isWhitespace(static_cast<unsigned char>(bytes_[index_])))
        ++index_;
}

bool OrderedJSONParser::makeError(const char* message) {
    return makeError(message, index_);
}

bool OrderedJSONParser::makeError(const char* message, std::size_t index) {
    error_ = OrderedJSONError{message, index};
    return false;
}

bool OrderedJSONParser::parseValue(OrderedJSONValue& out) {
    if (atEnd())
        return makeError("Unexpected end of file");
    // A value starting with '+' or '.' matches no case and is reported as "Unexpected token".
    switch (bytes_[index_]) {
    case '"': {
        std::string text;
        if (!parseString(text))
            return false;
        out = OrderedJSONValue(std::move(text));
        return true;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        if (!scanNumber())
            return false;
        // Only the kind is kept; the digits scanNumber passed over are not stored.
        out = OrderedJSONValue(OrderedJSONValue::Number{});
        return true;
    case '[':
        return parseArray(out);
    case '{':
        return parseObject(out);
    case 't':
        if (!expectLiteral("true"))
            return false;
        out = OrderedJSONValue(true);
        return true;
    case 'f':
        if (!expectLiteral("false"))
            return false;
        out = OrderedJSONValue(false);
        return true;
    case 'n':
        if (!expectLiteral("null"))
            return false;
        out = OrderedJSONValue(OrderedJSONValue::Null{});
        return true;
    default:
        return makeError("Unexpected token");
    }
}

bool OrderedJSONParser::parseObject(OrderedJSONValue& out) {
    // The depth is checked before the brace is consumed, so the error points at the brace itself.
    if (depth_ >= kMaxDepth)
        return makeError("Nesting too deep");
    ++depth_;
    ++index_; // the brace
    skipWhitespace();
    OrderedJSONValue::Object members;
    // Handles "{}" and "{ }" without entering the member loop.
    if (!consume('}')) {
        for (;;) {
            if (atEnd() || bytes_[index_] != '"')
                return makeError("Expected an object key");
            // The member is appended before its key is read and no earlier key is checked, so a
            // repeated key becomes a second member in its written position.
            OrderedJSONMember& member = members.emplace_back();
            if (!parseString(member.key))
                return false;
            skipWhitespace();
            if (!consume(':'))
                return makeError("Expected ':'");
            skipWhitespace();
            if (!parseValue(member.value))
                return false;
            skipWhitespace();
            // After a comma the loop requires a quote again, so a trailing comma, as in {"a":1,},
            // fails with "Expected an object key".
            if (consume(',')) {
                skipWhitespace();
                continue;
            }
            if (consume('}'))
                break;
            return makeError("Expected ',' or '}'");
        }
    }
    --depth_;
    out = OrderedJSONValue(std::move(members));
    return true;
}

bool OrderedJSONParser::parseArray(OrderedJSONValue& out) {
    if (depth_ >= kMaxDepth)
        return makeError("Nesting too deep");
    ++depth_;
    ++index_; // the bracket
    skipWhitespace();
    OrderedJSONValue::Array elements;
    if (!consume(']')) {
        for (;;) {
            // A trailing comma, as in [1,], reaches parseValue at ']' and fails with "Unexpected
            // token".
            if (!parseValue(elements.emplace_back()))
                return false;
            skipWhitespace();
            if (consume(',')) {
                skipWhitespace();
                continue;
            }
            if (consume(']'))
                break;
            return makeError("Expected ',' or ']'");
        }
    }
    --depth_;
    out = OrderedJSONValue(std::move(elements));
    return true;
}

bool OrderedJSONParser::parseString(std::string& out) {
    if (atEnd() || bytes_[index_] != '"')
        return makeError("Expected a string");
    ++index_;
    out.clear();
    // Invalid UTF-8 is reported only at the closing quote, so that an earlier fault of
    // another kind (a bad escape, the end of input) is the one reported.
    bool validUTF8 = true;
    // runStart marks the first byte not yet copied to out; plain bytes are copied a whole run at a
    // time, not one by one.
    std::size_t runStart = index_;
    for (;;) {
        index_ = endOfPlainRun(bytes_, index_);
        if (atEnd())
            return makeError("Unterminated string");
        const auto byte = static_cast<unsigned char>(bytes_[index_]);
        // A valid multi-byte sequence stays in the current run and is copied with it; an invalid
        // lead skips a single byte and only sets the flag, so scanning continues to the closing
        // quote.
        if (byte >= 0x80) {
            const std::size_t length = validSequenceLength(bytes_, index_);
            if (length == 0) {
                validUTF8 = false;
                ++index_;
            } else {
                index_ += length;
            }
            continue;
        }
        if (byte < 0x20)
            return makeError("Control character in string", index_ + 1);
        // Once a bad sequence is seen, out is no longer built, since the string will be rejected
        // at its quote.
        if (validUTF8)
            out.append(bytes_.data() + runStart, index_ - runStart);
        if (byte == '"') {
            ++index_;
            if (!validUTF8)
                return makeError("Invalid UTF-8 in string");
            return true;
        }
        if (!parseEscape(out))
            return false;
        // The next run begins just after the escape's last byte.
        runStart = index_;
    }
}

bool OrderedJSONParser::parseEscape(std::string& out) {
    ++index_; // the backslash
    if (atEnd())
        return makeError("Incomplete escape");
    const char letter = bytes_[index_];
    ++index_;
    switch (letter) {
    case '"':
    // JSON allows an escaped '/', which decodes to itself.
    case '/':
    case '\\':
        out.push_back(letter);
        return true;
    case 'b':
        out.push_back('\b');
        return true;
    case 'f':
        out.push_back('\f');
        return true;
    case 'n':
        out.push_back('\n');
        return true;
    case 'r':
        out.push_back('\r');
        return true;
    case 't':
        out.push_back('\t');
        return true;
    case 'u':
        break;
    default:
        return makeError("Invalid escape");
    }

    std::uint32_t unit = 0;
    if (!parseHex4(unit))
        return false;
    std::uint32_t scalar = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (atEnd() || bytes_[index_] != '\\')
            return makeError("Missing low surrogate");
        ++index_;
        if (atEnd() || bytes_[index_] != 'u')
            return makeError("Missing low surrogate");
        ++index_;
        std::uint32_t low = 0;
        if (!parseHex4(low))
            return false;
        if (low < 0xDC00 || low > 0xDFFF)
            return makeError("Invalid low surrogate");
        scalar = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return makeError("Unexpected low surrogate");
    }
    appendUTF8(out, scalar);
    return true;
}

bool OrderedJSONParser::parseHex4(std::uint32_t& out) {
    // With fewer than four bytes left, the error points at the end of the input rather than at the
    // escape.
    if (bytes_.size() - index_ < 4)
        return makeError("Incomplete Unicode escape", bytes_.size());
    std::uint32_t value = 0;
    for (int digit = 0; digit < 4; ++digit) {
        const auto byte = static_cast<unsigned char>(bytes_[index_]);
        ++index_;
        std::uint32_t nibble = 0;
        if (byte >= '0' && byte <= '9')
            nibble = byte - '0';
        else if (byte >= 'a' && byte <= 'f')
            nibble = byte - 'a' + 10;
        else if (byte >= 'A' && byte <= 'F')
            nibble = byte - 'A' + 10;
        else
            return makeError("Invalid Unicode escape");
        // For example, "00e9" accumulates 0, 0, 14 and 9 into 0xE9.
        value = value * 16 + nibble;
    }
    out = value;
    return true;
}

bool OrderedJSONParser::expectLiteral(std::string_view literal) {
    // Only the literal's own bytes are checked; for "trueX" the caller then fails on the X.
    for (const char expected : literal) {
        if (atEnd() || bytes_[index_] != expected)
            return makeError("Invalid literal");
        ++index_;
    }
    return true;
}

bool OrderedJSONParser::scanNumber() {
    const auto digitHere = [this] {
        return index_ < bytes_.size() && isDigit(static_cast<unsigned char>(bytes_[index_]));
    };
    // After an optional minus, a lone 0 is taken without any following digits, so "01" leaves '1'
    // for the caller to reject. "-" with no digit fails here.
    consume('-');
    if (!consume('0')) { // a leading zero stands alone
        if (!digitHere())
            return makeError("Invalid number");
        while (digitHere())
            ++index_;
    }
    if (consume('.')) {
        if (!digitHere())
            return makeError("Invalid number fraction");
        while (digitHere())
            ++index_;
    }
    // The sign of the exponent is optional, but at least one digit is required, so "1e" and "1e+"
    // fail.
    if (index_ < bytes_.size() && (bytes_[index_] == 'e' || bytes_[index_] == 'E')) {
        ++index_;
        if (index_ < bytes_.size() && (bytes_[index_] == '+' || bytes_[index_] == '-'))
            ++index_;
        if (!digitHere())
            return makeError("Invalid number exponent");
        while (digitHere())
            ++index_;
    }
    return true;
}

} // namespace ploverkit
