#pragma once

#include "Ploverkit/base/Expected.h"
#include "Ploverkit/projects/OrderedJSONValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ploverkit {

// The reader's first error: a short message and the byte offset where it was found.
struct OrderedJSONError {
    static constexpr std::string_view domain = "Ploverkit.OrderedJSON";
    static constexpr int code = 1;

    std::string message;
    std::size_t byteIndex = 0;

    // "<message> near byte <index>", e.g. "Unexpected token near byte 0".
    std::string description() const;

    friend bool operator==(const OrderedJSONError&, const OrderedJSONError&) = default;
};

// The outcome of reading one whole document: a value, or the first error.
using OrderedJSONParseResult = Expected<OrderedJSONValue, OrderedJSONError>;

// A strict JSON reader that keeps object members in file order (duplicate keys included).
// It works over a view of the caller's bytes, which must outlive it. Every parse step
// returns false on the first error, which error() then holds; nothing partial is kept.
class OrderedJSONParser {
public:
    // Objects and arrays nest at most this deep, so hostile input cannot exhaust the stack.
    static constexpr int kMaxDepth = 512;

    explicit OrderedJSONParser(std::string_view bytes);

    // A whole document: whitespace, one value, whitespace, and nothing else.
    static OrderedJSONParseResult parseDocument(std::string_view bytes);

    // Parses one value at the index and advances past it. Does not skip whitespace.
    bool parseValue(OrderedJSONValue& out);
    // Skips tab, line feed, carriage return and space.
    void skipWhitespace();

    std::size_t index() const { return index_; }
    bool atEnd() const { return index_ >= bytes_.size(); }
    const std::optional<OrderedJSONError>& error() const { return error_; }

private:
    // Steps over `c` if it is the next byte.
    bool consume(char c) {
        if (atEnd() || bytes_[index_] != c)
            return false;
        ++index_;
        return true;
    }
    bool parseObject(OrderedJSONValue& out);
    bool parseArray(OrderedJSONValue& out);
    bool parseString(std::string& out);
    bool parseEscape(std::string& out);
    bool expectLiteral(std::string_view literal);
    bool scanNumber();
    bool parseHex4(std::uint32_t& out);

    // Records the error at `index` (the current index when not given) and returns false.
    bool makeError(const char* message);
    bool makeError(const char* message, std::size_t index);

    std::string_view bytes_;
    std::size_t index_ = 0;
    int depth_ = 0;
    std::optional<OrderedJSONError> error_;
};

} // namespace ploverkit
