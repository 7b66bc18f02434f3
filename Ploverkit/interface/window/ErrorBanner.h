#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace ploverkit {

// A dismissible warning strip: the orange triangle, the message as given (wrapped), and
// an "xmark" button that calls `dismiss`.
class ErrorBanner final : public QWidget {
    Q_OBJECT

public:
    ErrorBanner(std::function<void()> dismiss, QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* message_;
};

} // namespace ploverkit
