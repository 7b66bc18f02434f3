/*
 * This file reads a whole string as a double with strtod_l in a C locale made once, so the process
 * locale's decimal separator never changes the result.
 */
#include "Ploverkit/agent/wire/CLocaleNumber.h"

#include <cctype>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace ploverkit {

namespace {

locale_t cLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

std::optional<double> numberInCLocale(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    // The copy supplies the terminating null that strtod_l needs.
    const std::string word(text);
    char* end = nullptr;
    const double value = ::strtod_l(word.c_str(), &end, cLocale());
    // An end short of the terminator means text follows the number: "1.5s" stops at 's' and gives
    // no value.
    if (end != word.c_str() + word.size())
        return std::nullopt;
    return value;
}

} // namespace ploverkit
