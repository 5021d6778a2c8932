#pragma once
// The update check: the maker's web site holds a plain-text version file; its
// "major.minor" number is compared with the program's own version. Fetching happens
// over HTTPS only, on a background thread; deciding what to show is a pure function
// of what came back, so it is tested without a network.
#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tq {

// The program's own version.
inline constexpr char kProgramVersion[] = "4.70";

// Trimmed, then cut before the first "_" or, when there is none, before the first blank.
QString VersionPartsNormalize(const QString& s);
// Normalised, one leading "v"/"V" dropped, then "<int>.<int>" read strictly.
bool ParseVersionString(const QString& s, int& major, int& minor);

// What one request brought back.
struct VersionFetch {
    bool failed = true;  // an error, a time-out or any status other than 200
    QByteArray body;     // the answer's body when not failed
};

// What the window shows for one check.
struct UpdateCheckOutcome {
    enum Kind { Nothing, NewVersion, UpToDate, CouldNotCheck };
    Kind kind = Nothing;
    QString localVersion;   // normalised own version (NewVersion)
    QString remoteVersion;  // normalised remote text (NewVersion)
};

// Decides the outcome of a check from the fetch: a failure shows the connection notice
// for a manual check and nothing for a silent one; a version that does not parse shows
// nothing; a newer version shows the box; otherwise the "up to date" notice.
UpdateCheckOutcome DecideUpdateCheck(bool manual, const VersionFetch& fetch,
                                     const QString& ownVersion = QString::fromLatin1(kProgramVersion));

// Address of the version file on `host`.
QUrl VersionFileUrl(const QString& host);

// Blocking GET of `url` for a worker thread (it runs its own event loop). Anything but
// an https address fails without a request. The connection and the answer each have
// `timeoutMs` (the program uses 5000). `ssl` replaces the default TLS configuration
// (tests trust their own certificate through it).
VersionFetch FetchHttps(const QUrl& url, int timeoutMs = 5000,
                        const std::optional<QSslConfiguration>& ssl = std::nullopt);

// A blocking fetcher of the version file, called on a worker thread.
using VersionFetcher = std::function<VersionFetch()>;

} // namespace tq
