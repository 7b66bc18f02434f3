/*
 * Builds an OrderedJSONValue from each payload kind, reads a boolean or an object member by key,
 * and compares two values through their stored variants.
 */
#include "Ploverkit/projects/OrderedJSONValue.h"

#include <utility>

namespace ploverkit {

OrderedJSONValue::OrderedJSONValue(Object members)
    : storage_(std::move(members)) {}

OrderedJSONValue::OrderedJSONValue(Array elements)
    : storage_(std::move(elements)) {}

OrderedJSONValue::OrderedJSONValue(std::string text)
    : storage_(std::move(text)) {}

OrderedJSONValue::OrderedJSONValue(bool value)
    : storage_(value) {}

OrderedJSONValue::OrderedJSONValue(Number number)
    : storage_(number) {}

OrderedJSONValue::OrderedJSONValue(Null null)
    : storage_(null) {}

std::optional<bool> OrderedJSONValue::asBool() const {
    if (const bool* value = std::get_if<bool>(&storage_))
        return *value;
    return std::nullopt;
}

// A linear scan in file order, so the first of several equal keys wins: in {"a":1,"a":2} the
// result is the value of the first "a".
const OrderedJSONValue* OrderedJSONValue::objectValue(std::string_view key) const {
    const Object* members = asObject();
    if (members == nullptr)
        return nullptr;
    for (const OrderedJSONMember& member : *members) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

// Equal only when both hold the same kind with equal payloads; objects match member by member in
// order, and any two numbers match because Number keeps nothing.
bool operator==(const OrderedJSONValue& left, const OrderedJSONValue& right) {
    return left.storage_ == right.storage_;
}

} // namespace ploverkit
