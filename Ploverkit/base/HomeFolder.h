#pragma once

#include <string>

namespace ploverkit {

// The user's home folder: HOME when it is set and not empty, else the password database's
// entry for this user; empty when neither knows. Safe to call from several threads at once
// (the MCP server resolves folders and socket paths on each tool call's thread).
std::string homeFolder();

// The same for an environment whose HOME is `homeVariable` (empty when it is not set).
std::string homeFolderFrom(const std::string& homeVariable);

// The home folder of the user named `user` in the password database; empty when unknown.
std::string homeFolderOfUser(const std::string& user);

// "~" and "~/rest" stand for `home`, "~name" and "~name/rest" for that user's home folder; a
// path whose home folder is unknown or empty, or that does not start with "~", stays as it is.
std::string expandTilde(const std::string& path, const std::string& home);

// The same with this user's home folder.
std::string expandTilde(const std::string& path);

} // namespace ploverkit
