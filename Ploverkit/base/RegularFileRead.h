#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace ploverkit {

enum class RegularFileFailure { missing, unreadable };

// Reads the whole file at `path` only when it is a regular file (after links) of at most
// `cap` bytes. A FIFO, a device or a folder behind the name is refused without blocking: the
// file is opened non-blocking and checked again after opening, in case it was swapped
// meanwhile, and a file that grows past the cap while it is read is refused too.
std::variant<std::string, RegularFileFailure> readRegularFile(const char* path, std::size_t cap);

} // namespace ploverkit
