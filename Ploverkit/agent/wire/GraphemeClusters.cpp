/*
 * This file counts user-perceived characters with ICU's character break iterator run over a UText
 * view of the UTF-8 bytes. The unique_ptr deleters close both the iterator and the text on every
 * return. When the text is longer than INT_MAX bytes, or ICU fails to open or attach either
 * object, the count falls back to code points.
 */
#include "Ploverkit/agent/wire/GraphemeClusters.h"

#include <climits>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace ploverkit {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Code points, for when the segmentation can't be had.
std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    // Only bytes that are not continuation bytes (10xxxxxx) are counted, so "é" in two bytes
    // counts 1.
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

} // namespace

std::size_t graphemeClusterCount(std::string_view text) {
    if (text.size() > std::size_t(INT_MAX))
        return codePointCount(text);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UText, TextCloser> utf8(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    const std::unique_ptr<UBreakIterator, BreakIteratorCloser> characters(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_SUCCESS(status))
        ubrk_setUText(characters.get(), utf8.get(), &status);
    if (U_FAILURE(status))
        return codePointCount(text);
    std::size_t count = 0;
    // Each boundary after the first ends one cluster: "e" followed by a combining accent advances
    // once, so it counts 1.
    ubrk_first(characters.get());
    while (ubrk_next(characters.get()) != UBRK_DONE)
        ++count;
    return count;
}

} // namespace ploverkit
