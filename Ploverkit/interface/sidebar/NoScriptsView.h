#pragma once

#include <QWidget>

namespace ploverkit {

// Stands in place of the script list while package.json has no scripts: the empty-content
// placeholder "No Scripts" with how to add some.
class NoScriptsView final : public QWidget {
public:
    explicit NoScriptsView(QWidget* parent = nullptr);
};

} // namespace ploverkit
