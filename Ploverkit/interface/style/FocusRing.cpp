#include "Ploverkit/interface/style/FocusRing.h"

#include "Ploverkit/interface/style/Palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace ploverkit {

namespace {

// Off until the first key: a window opened with the pointer shows no ring.
bool keyboardInUse = false;

// Watches every key and mouse press of the application, before any widget acts on it.
class InputWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            // A modifier alone (the start of a shortcut, Alt for the menus) is no key yet.
            if (!isModifierKey(static_cast<QKeyEvent*>(event)->key()))
                FocusRing::setKeyboardInUse(true);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            FocusRing::setKeyboardInUse(false);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isModifierKey(int key) {
        switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

bool FocusRing::isKeyboardInUse() {
    return keyboardInUse;
}

void FocusRing::setKeyboardInUse(bool inUse) {
    if (inUse == keyboardInUse)
        return;
    keyboardInUse = inUse;
    // The focused control may be a list that draws the ring on one of its rows, or one whose
    // ring the widget around it draws.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->update();
        if (QWidget* around = focused->parentWidget())
            around->update(focused->geometry().adjusted(-4, -4, 4, 4));
    }
}

void FocusRing::followInput(QApplication& application) {
    application.installEventFilter(new InputWatcher(&application));
}

bool FocusRing::isShownOn(const QWidget& widget) {
    return keyboardInUse && widget.hasFocus();
}

void FocusRing::paint(QPainter& painter, const QRectF& bounds, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(Palette::accentBlue(), 0.95), kWidth));
    const double inset = kWidth / 2;
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset),
                            std::max(0.0, radius - inset), std::max(0.0, radius - inset));
    painter.restore();
}

} // namespace ploverkit
