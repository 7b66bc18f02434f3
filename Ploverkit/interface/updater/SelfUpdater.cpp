/*
 * Checks an update feed for a newer version and installs it over the running copy. check fetches
 * the feed, and finishCheck compares versions and keeps the offer. installOffer downloads the
 * archive, and finishDownload checks its size and signature, unpacks it into a staging folder and
 * installs it, possibly after the delegate defers the install, then relaunches. One state_ gates
 * every step: a check or install starts only while idle with no unavailable reason, and each path
 * ends by returning to idle. Both downloads go through fetch, which requires HTTPS and enforces a
 * size limit and a transfer timeout.
 */
#include "Ploverkit/interface/updater/SelfUpdater.h"

#include "Ploverkit/agent/wire/ProductInfo.h"
#include "Ploverkit/interface/shared/PloverkitAppDelegate.h"
#include "Ploverkit/interface/updater/UpdateArchive.h"
#include "Ploverkit/interface/updater/UpdateBuildSettings.h"
#include "Ploverkit/interface/updater/UpdateCheckWindow.h"
#include "Ploverkit/interface/updater/UpdateInstaller.h"
#include "Ploverkit/interface/updater/UpdateSignature.h"
#include "Ploverkit/interface/updater/UpdateVersion.h"
#include "Ploverkit/model/PreferencesStore.h"

#include <QDateTime>
#include <QJsonValue>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace ploverkit {

namespace {

// The time of the last check, in seconds since 1970.
const QString kLastCheckKey = QStringLiteral("PloverkitLastUpdateCheck");

// A request ends when no data has moved for 60 seconds.
constexpr int kTransferTimeoutMilliseconds = 60'000;

} // namespace

SelfUpdater::SelfUpdater(SelfUpdaterSettings settings, PloverkitAppDelegate& delegate,
                         PreferencesStore& preferences, QObject* parent)
    : UpdaterController(parent)
    , settings_(std::move(settings))
    , delegate_(delegate)
    , preferences_(preferences) {
    // The key must be exactly 32 bytes; an empty key, left by a failed decode, also stops here.
    if (settings_.publicKey.size() != 32)
        unavailableReason_ = QStringLiteral("This copy of Ploverkit was built without an update "
                                            "key, so it can’t check for updates.");
    else if (!settings_.layout)
        unavailableReason_ = QStringLiteral("Ploverkit isn’t installed where updates can find "
                                            "it.");
    else
        unavailableReason_ = settings_.layout->whyNotReplaceable();
    // Said once, when the updater is made.
    if (unavailableReason_)
        std::fprintf(stderr, "%s\n", unavailableReason_->toUtf8().constData());

    // These defaults show outcomes in the update check window and relaunch through the delegate.
    presentOutcome = [this](const UpdateOutcome& outcome) {
        showUpdateCheckWindow(outcome, *this);
    };
    relaunch = [this](const QString& executable) { delegate_.quitAndRelaunch(executable); };
}

SelfUpdater::~SelfUpdater() = default;

bool SelfUpdater::canCheckForUpdates() const {
    // Any state other than idle, such as checking or installing, blocks a new check or install.
    return !unavailableReason_ && state_ == State::idle;
}

void SelfUpdater::setState(State state) {
    // canCheckForUpdatesChanged is emitted only when the answer flips. For example, idle to
    // checking with no unavailable reason emits false.
    const bool could = canCheckForUpdates();
    state_ = state;
    if (could != canCheckForUpdates())
        Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
}

void SelfUpdater::checkForUpdates() {
    if (canCheckForUpdates())
        check(true);
}

void SelfUpdater::checkInBackgroundIfDue() {
    if (!canCheckForUpdates())
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonValue last = preferences_.value(kLastCheckKey);
    // The check is skipped only when the stored time is a number, not in the future, and less than
    // the interval ago. A missing, non-numeric or future time checks at once.
    if (last.isDouble() && now - qint64(last.toDouble()) < kBackgroundCheckIntervalSeconds &&
        qint64(last.toDouble()) <= now)
        return;
    check(false);
}

QUrl SelfUpdater::feedAddress() const {
    return QUrl(delegate_.updateFeedAddress().value_or(settings_.defaultFeedURL), QUrl::StrictMode);
}

void SelfUpdater::check(bool byUser) {
    setState(State::checking);
    // The time is recorded before any answer arrives, so a failed check also waits out the
    // interval.
    preferences_.setValue(kLastCheckKey, double(QDateTime::currentSecsSinceEpoch()));
    fetch(feedAddress(), kUpdateFeedSizeLimit,
          QStringLiteral("The update feed is larger than Ploverkit accepts."),
          [this, byUser](Expected<QByteArray, QString> feed) {
              if (!feed)
                  return finishCheck(byUser, unexpected(feed.error()));
              finishCheck(byUser, parseUpdateFeed(*feed));
          });
}

void SelfUpdater::finishCheck(bool byUser, const Expected<UpdateOffer, QString>& offer) {
    // Idle is set before reporting, so listeners to the outcome already see that a check can start
    // again.
    setState(State::idle);
    if (!offer) {
        offer_.reset();
        // Failures and up-to-date results are shown only for a check the user asked for.
        return report({UpdateOutcome::Kind::failed, offer.error(), {}}, byUser);
    }
    if (!isNewerVersion(offer->version, settings_.currentVersion)) {
        offer_.reset();
        return report(
            {UpdateOutcome::Kind::upToDate, QStringLiteral("Ploverkit is up to date."), {}},
            byUser);
    }
    offer_ = *offer;
    // An available update is shown even when found by a background check.
    report({UpdateOutcome::Kind::available,
            QStringLiteral("Ploverkit ") + offer->version + QStringLiteral(" is available."),
            offer->version},
           true);
}

void SelfUpdater::installOffer() {
    // A missing offer, or a check or install already running, makes this do nothing.
    if (!offer_ || !canCheckForUpdates())
        return;
    // The installing state stops a second install or a check until fail or the install sets idle
    // again.
    setState(State::installing);
    // The download works on a copy, so a later check that resets offer_ doesn't change it.
    const UpdateOffer offer = *offer_;
    fetch(
        offer.archiveURL, offer.size,
        QStringLiteral("Ploverkit didn’t install the update because the download is larger "
                       "than the feed gave."),
        [this, offer](Expected<QByteArray, QString> archive) {
            // downloadEnded is emitted on success and on failure alike.
            Q_EMIT downloadEnded();
            if (!archive)
                return fail(archive.error());
            finishDownload(offer, *archive);
        },
        [this, offer](qint64 received, qint64 total) {
            // The feed's size when the server gives none.
            Q_EMIT downloadProgressed(received, total > 0 ? total : offer.size);
        });
}

void SelfUpdater::finishDownload(const UpdateOffer& offer, const QByteArray& archive) {
    // The archive must be exactly the size the feed gave, before its signature is checked.
    if (archive.size() != offer.size)
        return fail(QStringLiteral("Ploverkit didn’t install the update because the download "
                                   "isn’t the size the feed gave."));
    if (!isValidUpdateSignature(settings_.publicKey, archive, offer.signature))
        return fail(QStringLiteral("Ploverkit didn’t install the update because its signature "
                                   "doesn’t match."));
    // Checked again: the files may have changed hands since launch.
    if (const auto reason = settings_.layout->whyNotReplaceable())
        return fail(*reason);
    // The staging folder is shared with the install closure, which keeps it alive until the
    // install has run.
    auto staging = std::make_shared<UpdateStagingFolder>(settings_.layout->prefix);
    if (staging->path().isEmpty())
        return fail(QStringLiteral("Ploverkit can’t update itself because you can’t change its "
                                   "installed files."));
    if (const auto refused = unpackUpdateArchive(archive, staging->path(), settings_.layout->files))
        return fail(*refused);

    const UpdateLayout layout = *settings_.layout;
    // The install may run later, when the delegate releases it; if the updater is gone by then,
    // the QPointer turns the install into a no-op.
    QPointer<SelfUpdater> self(this);
    auto install = [self, staging, layout] {
        SelfUpdater* updater = self.data();
        if (!updater)
            return;
        if (const auto failed = installStagedUpdate(staging->path(), layout))
            return updater->fail(*failed);
        // The updater returns to idle and relaunches only after installStagedUpdate reports no
        // failure.
        updater->setState(State::idle);
        updater->relaunch(layout.executablePath());
    };
    // false means the delegate didn't defer the install, so it runs now.
    if (!delegate_.deferInstallWhileBusy(offer.version, install))
        install();
}

void SelfUpdater::fail(const QString& text) {
    setState(State::idle);
    report({UpdateOutcome::Kind::failed, text, {}}, true);
}

void SelfUpdater::report(const UpdateOutcome& outcome, bool show) {
    // outcomeReady is emitted for every outcome; the window appears only when `show` is true and
    // presentOutcome is set.
    Q_EMIT outcomeReady(outcome);
    if (show && presentOutcome)
        presentOutcome(outcome);
}

void SelfUpdater::fetch(const QUrl& address, qint64 limit, const QString& tooLargeText,
                        std::function<void(Expected<QByteArray, QString>)> done,
                        std::function<void(qint64, qint64)> progress) {
    // The address is checked before any request is made.
    if (!isSecureUpdateAddress(address)) {
        // Answered on a later turn, like every network answer.
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done(unexpected(QStringLiteral("Ploverkit checks for updates only over HTTPS.")));
        });
        return;
    }
    QNetworkRequest request(address);
    // Never from https to http on a redirect.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMilliseconds);
    if (!settings_.extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(settings_.extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = network_.get(request);
    // The flag is shared by both handlers, so an abort for size is reported with tooLargeText
    // rather than as a network error.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [reply, limit, tooLarge, progress](qint64 received, qint64 total) {
                // Either the bytes received or the advertised total may exceed the limit. An
                // unknown total (-1) is clamped to 0 before progress is reported.
                if (received > limit || total > limit) {
                    *tooLarge = true;
                    reply->abort();
                    return;
                }
                if (progress)
                    progress(received, std::max<qint64>(total, 0));
            });
    connect(reply, &QNetworkReply::finished, this,
            [reply, limit, tooLarge, tooLargeText, done = std::move(done)] {
                // The reply is deleted only after this handler has read from it.
                reply->deleteLater();
                if (*tooLarge)
                    return done(unexpected(tooLargeText));
                if (reply->error() != QNetworkReply::NoError)
                    return done(
                        unexpected(QStringLiteral("Ploverkit couldn’t reach the update server: ") +
                                   reply->errorString() + u'.'));
                // Reading one byte past the limit detects an overflow: with a limit of 1000, a
                // 1001-byte body is refused.
                QByteArray body = reply->read(limit + 1);
                if (body.size() > limit)
                    return done(unexpected(tooLargeText));
                done(std::move(body));
            });
}

std::unique_ptr<SelfUpdater> makeSelfUpdater(PloverkitAppDelegate& delegate,
                                             PreferencesStore& preferences, bool startAtOnce) {
    const UpdateBuildSettings& build = updateBuildSettings();
    SelfUpdaterSettings settings;
    // A key that fails to decode becomes empty, which makes the updater unavailable.
    settings.publicKey =
        decodeUpdatePublicKey(QString::fromUtf8(build.publicKey)).value_or(QByteArray());
    settings.defaultFeedURL = QString::fromUtf8(build.defaultFeedURL);
    settings.extraCaCertificates = QSslCertificate::fromData(build.extraAuthorities, QSsl::Pem);
    settings.layout = UpdateLayout::ofExecutable(QString::fromStdString(runningExecutablePath()));
    settings.currentVersion = QString::fromStdString(productVersion());
    auto updater = std::make_unique<SelfUpdater>(std::move(settings), delegate, preferences);
    if (startAtOnce) {
        // After launching has settled, so the window is up before any question.
        QTimer::singleShot(0, updater.get(), &SelfUpdater::checkInBackgroundIfDue);
    }
    return updater;
}

} // namespace ploverkit
