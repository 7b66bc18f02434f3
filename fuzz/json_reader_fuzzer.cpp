// libFuzzer target for the order-keeping JSON reader. Besides crashes and sanitizer
// findings it checks the reader against nlohmann::json: both must accept and reject the
// same documents (apart from the differences the reader means to have), and accepted
// documents must yield the same sequence of keys, strings and value kinds.
#include "Ploverkit/projects/OrderedJSONParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ploverkit::OrderedJSONMember;
using ploverkit::OrderedJSONParser;
using ploverkit::OrderedJSONValue;

void check(bool condition) {
    if (!condition)
        std::abort();
}

void appendEvents(const OrderedJSONValue& value, std::vector<std::string>& events) {
    switch (value.kind()) {
    case OrderedJSONValue::Kind::object: {
        events.emplace_back("{");
        const auto* members = value.asObject();
        check(members != nullptr);
        for (const OrderedJSONMember& member : *members) {
            events.push_back("k" + member.key);
            appendEvents(member.value, events);
        }
        events.emplace_back("}");
        return;
    }
    case OrderedJSONValue::Kind::array: {
        events.emplace_back("[");
        const auto* elements = value.asArray();
        check(elements != nullptr);
        for (const OrderedJSONValue& element : *elements)
            appendEvents(element, events);
        events.emplace_back("]");
        return;
    }
    case OrderedJSONValue::Kind::string:
        events.push_back("s" + *value.asString());
        return;
    case OrderedJSONValue::Kind::boolean:
        events.emplace_back(*value.asBool() ? "true" : "false");
        return;
    case OrderedJSONValue::Kind::number:
        events.emplace_back("number");
        return;
    case OrderedJSONValue::Kind::null:
        events.emplace_back("null");
        return;
    }
}

// Records nlohmann's parse as the same event sequence.
struct EventRecorder : nlohmann::json_sax<nlohmann::json> {
    std::vector<std::string> events;
    std::string error;

    bool null() override { return add("null"); }
    bool boolean(bool value) override { return add(value ? "true" : "false"); }
    bool number_integer(number_integer_t) override { return add("number"); }
    bool number_unsigned(number_unsigned_t) override { return add("number"); }
    bool number_float(number_float_t, const string_t&) override { return add("number"); }
    bool string(string_t& value) override { return add("s" + value); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return add("{"); }
    bool key(string_t& value) override { return add("k" + value); }
    bool end_object() override { return add("}"); }
    bool start_array(std::size_t) override { return add("["); }
    bool end_array() override { return add("]"); }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        error = e.what();
        return false;
    }

private:
    bool add(std::string event) {
        events.push_back(std::move(event));
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ploverkit::OrderedJSONParseResult result = OrderedJSONParser::parseDocument(bytes);
    if (!result) {
        check(result.error().byteIndex <= size);
        check(!result.error().message.empty());
    }

    // nlohmann skips a byte-order mark and has no nesting cap; the reader does neither.
    if (bytes.starts_with("\xEF\xBB\xBF") ||
        (!result && result.error().message == "Nesting too deep"))
        return 0;

    EventRecorder recorder;
    const bool theirsOk = nlohmann::json::sax_parse(bytes, &recorder);
    if (!result) {
        // nlohmann takes a NUL byte outside strings for the end of its input.
        if (theirsOk)
            check(result.error().message == "Unexpected content" &&
                  bytes[result.error().byteIndex] == '\0');
        return 0;
    }
    if (!theirsOk) {
        // nlohmann keeps number values and so rejects those beyond a double's range.
        check(recorder.error.find("number overflow") != std::string::npos);
        return 0;
    }
    std::vector<std::string> events;
    appendEvents(*result, events);
    check(events == recorder.events);
    return 0;
}
