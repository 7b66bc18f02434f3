#include "Ploverkit/projects/IsolatedText.h"

#include "Ploverkit/base/InvisibleCharacters.h"

#include <QList>
#include <algorithm>

namespace ploverkit {

namespace {

constexpr char32_t kFirstStrongIsolate = 0x2068;
constexpr char32_t kPopDirectionalIsolate = 0x2069;

// Whether the character can change the direction of text near it, once the explicit
// controls are shown as escapes.
bool affectsDirection(char32_t character) {
    switch (QChar::direction(character)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirB:
        return true;
    default:
        return false;
    }
}

// The text with its invisible characters shown as the command line shows them.
QList<uint> withInvisibleCharactersShown(const QList<uint>& characters) {
    QList<uint> shown;
    shown.reserve(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t before = i > 0 ? characters[i - 1] : 0;
        const char32_t after = i + 1 < characters.size() ? characters[i + 1] : 0;
        if (!isInvisibleInName(characters[i], before, after)) {
            shown.append(characters[i]);
            continue;
        }
        for (const char byte : nameEscape(characters[i]))
            shown.append(static_cast<uint>(static_cast<unsigned char>(byte)));
    }
    return shown;
}

QString fromCharacters(const QList<uint>& characters) {
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                             characters.size());
}

} // namespace

QString isolatedText(const QString& text) {
    const QList<uint> characters = withInvisibleCharactersShown(text.toUcs4());
    if (std::none_of(characters.begin(), characters.end(),
                     [](uint c) { return affectsDirection(static_cast<char32_t>(c)); }))
        return fromCharacters(characters);

    QList<uint> isolated;
    isolated.reserve(characters.size() + 4);
    isolated.append(kFirstStrongIsolate);
    for (const uint character : characters) {
        if (QChar::direction(static_cast<char32_t>(character)) == QChar::DirB) {
            // A paragraph ends every isolate: end ours before it and begin a new one after.
            isolated.append(kPopDirectionalIsolate);
            isolated.append(character);
            isolated.append(kFirstStrongIsolate);
            continue;
        }
        isolated.append(character);
    }
    isolated.append(kPopDirectionalIsolate);
    return fromCharacters(isolated);
}

} // namespace ploverkit
