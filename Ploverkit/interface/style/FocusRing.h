#pragma once

class QApplication;
class QPainter;
class QRectF;
class QWidget;

namespace ploverkit {

// The keyboard focus ring: an accent outline that each control draws inside its own shape,
// so the person using the keys sees where they go. As on Linux desktops, rings show only
// while the keyboard is in use: a key press turns them on and a mouse press off, so a
// control that a click happened to focus shows none.
struct FocusRing {
    static constexpr double kWidth = 2;

    // Whether rings show now (a key was pressed since the last mouse press).
    static bool isKeyboardInUse();
    // The focused control repaints on a change, and so does the widget around it, which
    // draws the ring of a control that can't.
    static void setKeyboardInUse(bool inUse);
    // From now on the keys and the mouse of `application` turn the rings on and off.
    static void followInput(QApplication& application);
    // Whether `widget` draws its ring now: it has the focus and rings show.
    static bool isShownOn(const QWidget& widget);
    // The ring just inside `bounds`, a rounded rectangle of corner `radius`.
    static void paint(QPainter& painter, const QRectF& bounds, double radius);
};

} // namespace ploverkit
