#include "Ploverkit/projects/IsolatedText.h"

#include <QList>
#include <algorithm>

namespace ploverkit {

namespace {

constexpr char32_t kFirstStrongIsolate = 0x2068;
constexpr char32_t kPopDirectionalIsolate = 0x2069;

bool opensIsolate(QChar::Direction direction) {
    return direction == QChar::DirLRI || direction == QChar::DirRLI || direction == QChar::DirFSI;
}

// Whether the character can change the direction of text near it.
bool affectsDirection(char32_t character) {
    switch (QChar::direction(character)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirB:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

} // namespace

QString isolatedText(const QString& text) {
    const QList<uint> characters = text.toUcs4();
    if (std::none_of(characters.begin(), characters.end(),
                     [](uint c) { return affectsDirection(static_cast<char32_t>(c)); }))
        return text;

    QList<uint> isolated;
    isolated.reserve(characters.size() + 4);
    int openedInside = 0;
    const auto close = [&] {
        isolated.append(QList<uint>(openedInside, kPopDirectionalIsolate));
        openedInside = 0;
        isolated.append(kPopDirectionalIsolate);
    };
    isolated.append(kFirstStrongIsolate);
    for (const uint character : characters) {
        const QChar::Direction direction = QChar::direction(static_cast<char32_t>(character));
        if (direction == QChar::DirB) {
            // A paragraph ends every isolate: end ours before it and begin a new one after.
            close();
            isolated.append(character);
            isolated.append(kFirstStrongIsolate);
            continue;
        }
        if (opensIsolate(direction)) {
            ++openedInside;
        } else if (direction == QChar::DirPDI) {
            if (openedInside == 0)
                continue; // it would end ours
            --openedInside;
        }
        isolated.append(character);
    }
    close();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(isolated.constData()),
                             isolated.size());
}

} // namespace ploverkit
