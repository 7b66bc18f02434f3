#pragma once

// Whether the fades and animations under a widget have come to rest, so that a picture or a
// sampled colour shows the state a person sees once the pointer has stopped.
#include "Ploverkit/interface/style/Fade.h"

#include <QAbstractAnimation>
#include <QObject>
#include <QWidget>

namespace ploverkit::test {

inline bool animationsSettled(const QWidget& widget) {
    for (QObject* object : widget.findChildren<QObject*>()) {
        if (const auto* fade = dynamic_cast<const Fade*>(object)) {
            if (fade->value() != (fade->isOn() ? 1.0 : 0.0))
                return false;
        } else if (const auto* animation = dynamic_cast<const QAbstractAnimation*>(object)) {
            if (animation->state() == QAbstractAnimation::Running)
                return false;
        }
    }
    return true;
}

} // namespace ploverkit::test
