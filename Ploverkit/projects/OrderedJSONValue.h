#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ploverkit {

struct OrderedJSONMember;

// A parsed JSON value that keeps every object's members in file order, duplicate keys
// included. Numbers are validated but their values are not kept. Strings hold valid UTF-8.
class OrderedJSONValue {
public:
    enum class Kind { object, array, string, boolean, number, null };

    using Object = std::vector<OrderedJSONMember>;
    using Array = std::vector<OrderedJSONValue>;
    struct Number {
        friend bool operator==(Number, Number) = default;
    };
    struct Null {
        friend bool operator==(Null, Null) = default;
    };

    // The special members are defined below, once OrderedJSONMember is complete.
    OrderedJSONValue(); // null
    OrderedJSONValue(const OrderedJSONValue&);
    OrderedJSONValue(OrderedJSONValue&&) noexcept;
    OrderedJSONValue& operator=(const OrderedJSONValue&);
    OrderedJSONValue& operator=(OrderedJSONValue&&) noexcept;
    ~OrderedJSONValue();
    OrderedJSONValue(Object members);
    OrderedJSONValue(Array elements);
    OrderedJSONValue(std::string text);
    OrderedJSONValue(bool value);
    OrderedJSONValue(Number);
    OrderedJSONValue(Null);

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isObject() const { return kind() == Kind::object; }
    bool isArray() const { return kind() == Kind::array; }
    bool isString() const { return kind() == Kind::string; }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isNumber() const { return kind() == Kind::number; }
    bool isNull() const { return kind() == Kind::null; }

    // The payload when the value is of that kind, else null.
    const Object* asObject() const { return std::get_if<Object>(&storage_); }
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    std::optional<bool> asBool() const;

    // For an object, the value of the first member whose key is `key`; null when no member
    // has that key or when this value is not an object.
    const OrderedJSONValue* objectValue(std::string_view key) const;

    friend bool operator==(const OrderedJSONValue&, const OrderedJSONValue&);

private:
    // Alternatives in the order of Kind.
    std::variant<Object, Array, std::string, bool, Number, Null> storage_;
};

struct OrderedJSONMember {
    std::string key;
    OrderedJSONValue value;

    friend bool operator==(const OrderedJSONMember&, const OrderedJSONMember&) = default;
};

inline OrderedJSONValue::OrderedJSONValue()
    : storage_(Null{}) {}
inline OrderedJSONValue::OrderedJSONValue(const OrderedJSONValue&) = default;
inline OrderedJSONValue::OrderedJSONValue(OrderedJSONValue&&) noexcept = default;
inline OrderedJSONValue& OrderedJSONValue::operator=(const OrderedJSONValue&) = default;
inline OrderedJSONValue& OrderedJSONValue::operator=(OrderedJSONValue&&) noexcept = default;
inline OrderedJSONValue::~OrderedJSONValue() = default;

} // namespace ploverkit
