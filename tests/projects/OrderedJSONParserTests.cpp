/*
 * Tests OrderedJSONParser. It covers parseDocument on whole documents: the exact error message and
 * byte position for malformed input, every value kind it accepts, how strings and escapes decode
 * to UTF-8, and objects that keep members in file order, duplicates included. The last test uses a
 * parser instance whose parseValue reads one value and leaves the rest. Errors are compared by
 * their description, "<message> near byte <index>", where the index counts from zero.
 */
#include "Ploverkit/projects/OrderedJSONParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

using namespace ploverkit;

namespace {

// Valid input gives "(valid)", so a document that wrongly parses shows up as a readable mismatch
// instead of reading error() from a success.
std::string errorOf(const std::string& document) {
    const OrderedJSONParseResult result = OrderedJSONParser::parseDocument(document);
    return !result ? result.error().description() : std::string("(valid)");
}

// Gives `depth` arrays nested inside each other; for example, nested(3) is "[[[]]]".
std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

} // namespace

TEST(OrderedJSONParser, ErrorMessagesAndPositions) {
    using namespace std::string_literals;
    // The long cases place errors at 41, 42 and 83: one quote plus 40 bytes, then one more byte,
    // and so on.
    const std::string longPlain(40, 'a');
    const struct {
        std::string document;
        // At end of input the position is the document's length; for example, " \t\r\n" gives 4. A
        // bad token points at its start: in "[1,]" the ']' is at 3. A leading byte-order mark is
        // not skipped. In "01" the number ends after "0", so "1" is trailing content at 1.
        std::string expected;
    } cases[] = {
        {"", "Unexpected end of file near byte 0"},
        {" \t\r\n", "Unexpected end of file near byte 4"},
        {"[", "Unexpected end of file near byte 1"},
        {"{\"a\":", "Unexpected end of file near byte 5"},
        {"\xEF\xBB\xBF{}", "Unexpected token near byte 0"},
        {"x", "Unexpected token near byte 0"},
        {".5", "Unexpected token near byte 0"},
        {"+1", "Unexpected token near byte 0"},
        {"[1,]", "Unexpected token near byte 3"},
        {"[1, ,2]", "Unexpected token near byte 4"},
        {"{", "Expected an object key near byte 1"},
        {"{1:2}", "Expected an object key near byte 1"},
        {"{\"a\":1,}", "Expected an object key near byte 7"},
        {"{\"a\":1, }", "Expected an object key near byte 8"},
        {"{\"a\" 1}", "Expected ':' near byte 5"},
        {"{\"a\"", "Expected ':' near byte 4"},
        {"{\"a\":1 x", "Expected ',' or '}' near byte 7"},
        {"{\"a\":1", "Expected ',' or '}' near byte 6"},
        {"{\"a\":1]", "Expected ',' or '}' near byte 6"},
        {"[1 2]", "Expected ',' or ']' near byte 3"},
        {"[1", "Expected ',' or ']' near byte 2"},
        {"[1}", "Expected ',' or ']' near byte 2"},
        {"\"abc", "Unterminated string near byte 4"},
        {"\"" + longPlain, "Unterminated string near byte 41"},
        {"\"a\tb\"", "Control character in string near byte 3"},
        {"\"" + longPlain + "\n\"", "Control character in string near byte 42"},
        {"\"\x00\""s, "Control character in string near byte 2"},
        {"\"ab\\", "Incomplete escape near byte 4"},
        {"\"\\x\"", "Invalid escape near byte 3"},
        {"\"\\U0041\"", "Invalid escape near byte 3"},
        {"\"\\u12", "Incomplete Unicode escape near byte 5"},
        {"\"\\u12\"", "Incomplete Unicode escape near byte 6"},
        {"\"\\u12G4\"", "Invalid Unicode escape near byte 6"},
        {"\"\\ud83dx\"", "Missing low surrogate near byte 7"},
        {"\"\\ud83d", "Missing low surrogate near byte 7"},
        {"\"\\ud83d\\x\"", "Missing low surrogate near byte 8"},
        {"\"\\ud83d\\", "Missing low surrogate near byte 8"},
        {"\"\\ud83d\\u00", "Incomplete Unicode escape near byte 11"},
        {"\"\\ud83d\\u0041\"", "Invalid low surrogate near byte 13"},
        {"\"\\ud83d\\ud83d\"", "Invalid low surrogate near byte 13"},
        {"\"\\ude00\"", "Unexpected low surrogate near byte 7"},
        {"\"\xC3\"", "Invalid UTF-8 in string near byte 3"},
        {"\"\x80\"", "Invalid UTF-8 in string near byte 3"},
        {"\"\xC0\xAF\"", "Invalid UTF-8 in string near byte 4"},         // overlong '/'
        {"\"\xE0\x80\xAF\"", "Invalid UTF-8 in string near byte 5"},     // overlong
        {"\"\xED\xA0\x80\"", "Invalid UTF-8 in string near byte 5"},     // encoded surrogate
        {"\"\xF4\x90\x80\x80\"", "Invalid UTF-8 in string near byte 6"}, // above U+10FFFF
        {"\"\xF5\x80\x80\x80\"", "Invalid UTF-8 in string near byte 6"},
        {"\"\xE2\x82\"", "Invalid UTF-8 in string near byte 4"}, // cut short
        {"\"" + longPlain + "\xFF" + longPlain + "\"", "Invalid UTF-8 in string near byte 83"},
        {"\"\xC3\\u00A9\"", "Invalid UTF-8 in string near byte 9"}, // escapes can't repair it
        {"{\"k\xFF\":1}", "Invalid UTF-8 in string near byte 5"},
        // Invalid UTF-8 is reported only once the string is otherwise complete.
        {"\"\xFF\\q\"", "Invalid escape near byte 4"},
        {"\"\xFF", "Unterminated string near byte 2"},
        {"tru", "Invalid literal near byte 3"},
        {"trux", "Invalid literal near byte 3"},
        {"fals", "Invalid literal near byte 4"},
        {"nulL", "Invalid literal near byte 3"},
        {"[tRue]", "Invalid literal near byte 2"},
        {"-", "Invalid number near byte 1"},
        {"-a", "Invalid number near byte 1"},
        {"[-]", "Invalid number near byte 2"},
        {"1.", "Invalid number fraction near byte 2"},
        {"1.e5", "Invalid number fraction near byte 2"},
        {"1e", "Invalid number exponent near byte 2"},
        {"1E+", "Invalid number exponent near byte 3"},
        {"1e-x", "Invalid number exponent near byte 3"},
        {"01", "Unexpected content near byte 1"},
        {"trueX", "Unexpected content near byte 4"},
        {"{} x", "Unexpected content near byte 3"},
        {"{}{}", "Unexpected content near byte 2"},
        {"1 2", "Unexpected content near byte 2"},
        {nested(513), "Nesting too deep near byte 512"},
        {"{\"a\":" + nested(512) + "}", "Nesting too deep near byte 516"},
    };
    // Nesting is limited to 512 levels, counting objects and arrays together. nested(513) fails at
    // its 513th '[' (byte 512). With the wrapping object, the 512th array is the 513th level, at
    // byte 5 + 511 = 516.
    for (const auto& testCase : cases)
        EXPECT_EQ(errorOf(testCase.document), testCase.expected) << testCase.document;
}

// Besides the message and byteIndex fields, the error type carries a static domain string and
// code.
TEST(OrderedJSONParser, ErrorCarriesDomainCodeAndIndex) {
    const OrderedJSONParseResult result = OrderedJSONParser::parseDocument("[1,]");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Unexpected token");
    EXPECT_EQ(result.error().byteIndex, 3u);
    EXPECT_EQ(OrderedJSONError::domain, "Ploverkit.OrderedJSON");
    EXPECT_EQ(OrderedJSONError::code, 1);
}

// A 40-digit integer is still accepted as a number, so the parser doesn't reject numbers for size.
// Space, tab, CR and LF are all skipped between tokens.
TEST(OrderedJSONParser, AcceptsValidDocumentsOfEveryKind) {
    const struct {
        const char* document;
        OrderedJSONValue::Kind kind;
    } cases[] = {
        {"{}", OrderedJSONValue::Kind::object},
        {" \n{ \"a\" : [ 1 , 2 ] }\r\n\t", OrderedJSONValue::Kind::object},
        {"[]", OrderedJSONValue::Kind::array},
        {"[1, \"a\", {\"b\": [true, false, null]}, -0.5E-7]", OrderedJSONValue::Kind::array},
        {"\"text\"", OrderedJSONValue::Kind::string},
        {"true", OrderedJSONValue::Kind::boolean},
        {"false", OrderedJSONValue::Kind::boolean},
        {"null", OrderedJSONValue::Kind::null},
        {"1.5e+3", OrderedJSONValue::Kind::number},
        {"-0", OrderedJSONValue::Kind::number},
        {"0.25", OrderedJSONValue::Kind::number},
        {"1234567890123456789012345678901234567890", OrderedJSONValue::Kind::number},
    };
    for (const auto& testCase : cases) {
        const OrderedJSONParseResult result = OrderedJSONParser::parseDocument(testCase.document);
        ASSERT_TRUE(result.hasValue()) << testCase.document << ": " << result.error().description();
        EXPECT_EQ(result->kind(), testCase.kind) << testCase.document;
    }
    // The 512-level limit itself is accepted, while one level more fails in the cases above.
    EXPECT_TRUE(OrderedJSONParser::parseDocument(nested(512)).hasValue());
}

TEST(OrderedJSONParser, DecodesStrings) {
    using namespace std::string_literals;
    const std::string longPlain(37, 'x');
    const struct {
        std::string document;
        std::string text;
    } cases[] = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uDBFF\uDFFF")", "\xF4\x8F\xBF\xBF"},
        {R"("a\u0000b")", "a\0b"s},
        {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF\"",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF"},
        {"\"" + longPlain + "\\n" + longPlain + "\xC3\xA9" + longPlain + "\"",
         longPlain + "\n" + longPlain + "\xC3\xA9" + longPlain},
    };
    for (const auto& testCase : cases) {
        const OrderedJSONParseResult result = OrderedJSONParser::parseDocument(testCase.document);
        ASSERT_TRUE(result.hasValue()) << testCase.document << ": " << result.error().description();
        ASSERT_TRUE(result->asString()) << testCase.document;
        EXPECT_EQ(*result->asString(), testCase.text) << testCase.document;
    }
}

// Object members are kept as a sequence in file order, so both "dev" entries survive and index 2
// holds the second. objectValue returns the first matching member. It returns null for a missing
// key or when called on a value that isn't an object, such as the number under "b".
TEST(OrderedJSONParser, KeepsMembersInFileOrderWithDuplicates) {
    const OrderedJSONParseResult result = OrderedJSONParser::parseDocument(
        R"({"dev": "first", "b": 1, "dev": "second", "a": {"x": null}})");
    ASSERT_TRUE(result.hasValue());
    const OrderedJSONValue::Object* members = result->asObject();
    ASSERT_TRUE(members);
    std::vector<std::string> keys;
    for (const OrderedJSONMember& member : *members)
        keys.push_back(member.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"dev", "b", "dev", "a"}));
    EXPECT_THAT((*members)[2].value.asString(), testing::Pointee(std::string("second")));

    const OrderedJSONValue* dev = result->objectValue("dev");
    ASSERT_TRUE(dev);
    EXPECT_THAT(dev->asString(), testing::Pointee(std::string("first")));
    EXPECT_EQ(result->objectValue("missing"), nullptr);
    EXPECT_EQ(result->objectValue("b")->objectValue("dev"), nullptr); // not an object
    EXPECT_TRUE(result->objectValue("a")->objectValue("x")->isNull());
}

TEST(OrderedJSONParser, ParseValueLeavesTrailingBytesToTheCaller) {
    // parseValue consumes only "true", leaving the index at 4. skipWhitespace then moves past the
    // two spaces to the comma at 6. No error is set, because only parseDocument rejects trailing
    // content.
    OrderedJSONParser parser("true  ,");
    OrderedJSONValue value;
    ASSERT_TRUE(parser.parseValue(value));
    EXPECT_EQ(value.asBool(), true);
    EXPECT_EQ(parser.index(), 4u);
    parser.skipWhitespace();
    EXPECT_EQ(parser.index(), 6u);
    EXPECT_FALSE(parser.error());
}
