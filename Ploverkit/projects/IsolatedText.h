#pragma once

#include <QString>

namespace ploverkit {

// Text from a project (a script's or a folder's name, a command, a path) as the window shows
// it. The characters that show nothing yet change how it reads (bidirectional controls, line
// and paragraph separators, zero-width characters: isInvisibleInName) are shown as escapes,
// "\u202e", as the command line shows them: "rlo\u202egnp.exe" can't read as "rloexe.png", and
// no separator splits its row. What is left is wrapped in FIRST STRONG ISOLATE … POP
// DIRECTIONAL ISOLATE, so that its own direction (right-to-left letters) acts inside it and
// never reorders the text around it. Each of its paragraphs is isolated on its own, so it
// can't keep the isolation open past a line break. Text that can't change the direction of
// anything (no right-to-left letters, no controls) isn't wrapped.
QString isolatedText(const QString& text);

} // namespace ploverkit
