#pragma once

// What a build fixes about updates. Alone in a small library of its own, so that a program
// can be linked with other settings without the rest of the interface being compiled again.
namespace ploverkit {

struct UpdateBuildSettings {
    // Base64 of the Ed25519 key that signs updates; empty: updates are unavailable.
    const char* publicKey;
    // The feed read unless the preferences name another.
    const char* defaultFeedURL;
    // PEM certificates trusted for the feed and downloads besides the system's; empty for
    // a release build.
    const char* extraAuthorities;
};

const UpdateBuildSettings& updateBuildSettings();

} // namespace ploverkit
