#pragma once

#include "Ploverkit/interface/shared/UpdaterController.h"
#include "Ploverkit/interface/updater/UpdateFeed.h"
#include "Ploverkit/interface/updater/UpdateLayout.h"
#include "Ploverkit/interface/updater/UpdateOutcome.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace ploverkit {

class PloverkitAppDelegate;
class PreferencesStore;

struct SelfUpdaterSettings {
    // The Ed25519 key that signs updates (32 bytes); empty: updates are unavailable.
    QByteArray publicKey;
    // The feed used unless the preferences name another.
    QString defaultFeedURL;
    // The installation to replace; none when this copy was not installed.
    std::optional<UpdateLayout> layout;
    QString currentVersion;
    // Trusted in addition to the system's authorities (a test's own authority).
    QList<QSslCertificate> extraCaCertificates;
};

// The application's own updater: it reads an HTTPS feed, downloads the newest archive,
// checks its size and Ed25519 signature, unpacks it into a private folder beside the
// installation, asks the delegate whether to hold the install back while scripts run, then
// swaps the files in and relaunches. Checks at launch at most once a day in the background;
// the person's check shows its outcome. Main thread only.
class SelfUpdater final : public UpdaterController {
    Q_OBJECT

public:
    static constexpr qint64 kBackgroundCheckIntervalSeconds = 24 * 60 * 60;

    SelfUpdater(SelfUpdaterSettings settings, PloverkitAppDelegate& delegate,
                PreferencesStore& preferences, QObject* parent = nullptr);
    ~SelfUpdater() override;

    bool canCheckForUpdates() const override;
    void checkForUpdates() override;
    // At launch: checks quietly when the last check is a day old or more; only an available
    // update is shown.
    void checkInBackgroundIfDue();
    // Downloads, checks and installs the update the last check found.
    void installOffer();

    // Why updates are unavailable (no key, not installed, files not writable), or none.
    const std::optional<QString>& unavailableReason() const { return unavailableReason_; }

    // Shows an outcome to the person; the updater's own window by default.
    std::function<void(const UpdateOutcome&)> presentOutcome;
    // Called once the files are in place: the quit path without a question, then the new
    // executable. Replaceable for tests.
    std::function<void(const QString& executable)> relaunch;

Q_SIGNALS:
    // Every outcome, shown or not.
    void outcomeReady(const UpdateOutcome& outcome);
    // The update's download: bytes received so far of `total` (0 while not known yet).
    void downloadProgressed(qint64 received, qint64 total);
    // The download is over, whole or not; checking and installing follow.
    void downloadEnded();

private:
    enum class State { idle, checking, installing };

    void setState(State state);
    void check(bool byUser);
    void finishCheck(bool byUser, const Expected<UpdateOffer, QString>& offer);
    void finishDownload(const UpdateOffer& offer, const QByteArray& archive);
    void report(const UpdateOutcome& outcome, bool show);
    void fail(const QString& text);
    QUrl feedAddress() const;
    // Fetches `address` (https only, at most `limit` bytes, else `tooLargeText`) and calls
    // `done` once.
    void fetch(const QUrl& address, qint64 limit, const QString& tooLargeText,
               std::function<void(Expected<QByteArray, QString>)> done,
               std::function<void(qint64, qint64)> progress = {});

    SelfUpdaterSettings settings_;
    PloverkitAppDelegate& delegate_;
    PreferencesStore& preferences_;
    std::optional<QString> unavailableReason_;
    std::optional<UpdateOffer> offer_;
    State state_ = State::idle;
    QNetworkAccessManager network_;
};

// The updater of the running application, from the build's settings; startAtOnce false (a
// test host) makes it but does not start its background check.
std::unique_ptr<SelfUpdater> makeSelfUpdater(PloverkitAppDelegate& delegate,
                                             PreferencesStore& preferences, bool startAtOnce);

} // namespace ploverkit
