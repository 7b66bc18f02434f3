#pragma once

#include <QString>
#include <utility>

namespace ploverkit {

// Why a project folder could not be loaded, with one user-facing sentence.
class ProjectLoadError {
public:
    enum class Kind { invalidPackageJSON, noPackageJSON, unreadablePackageJSON };

    // `message` is the JSON reader's error text, or the top-level complaint.
    static ProjectLoadError invalidPackageJSON(QString message) {
        return ProjectLoadError(Kind::invalidPackageJSON, std::move(message));
    }
    static ProjectLoadError noPackageJSON() { return ProjectLoadError(Kind::noPackageJSON, {}); }
    static ProjectLoadError unreadablePackageJSON() {
        return ProjectLoadError(Kind::unreadablePackageJSON, {});
    }

    Kind kind() const { return kind_; }
    // The reader's message for `invalidPackageJSON`; empty otherwise.
    const QString& message() const { return message_; }
    QString description() const;

    friend bool operator==(const ProjectLoadError&, const ProjectLoadError&) = default;

private:
    ProjectLoadError(Kind kind, QString message)
        : kind_(kind)
        , message_(std::move(message)) {}

    Kind kind_;
    QString message_;
};

} // namespace ploverkit
