#pragma once

#include <QStringList>
#include <QWidget>

class QHBoxLayout;

namespace ploverkit {

class AppModel;

// Stands where the project tab bar goes until it is built: 30 high, one flat button per
// open project, the active one lit; a click makes that project active.
class ProjectTabBarPlaceholder final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 30;

    explicit ProjectTabBarPlaceholder(AppModel& model, QWidget* parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppModel& model_;
    QHBoxLayout* row_;
    QStringList shownFolders_;
    QString shownActive_;
};

} // namespace ploverkit
