#include "core/update_check.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tq {

namespace {

// Decimal integer with an optional sign and nothing else (no blanks, no line breaks).
bool StrictInt(const QString& s, int& value) {
    if (s.isEmpty()) return false;
    int i = 0;
    bool negative = false;
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        negative = s[0] == QLatin1Char('-');
        i = 1;
    }
    if (i >= s.size()) return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
        if (v > qint64(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = int(v);
    return true;
}

// The version file is a few bytes; anything much larger is not one.
constexpr qint64 kMaxVersionFileBytes = 64 * 1024;

} // namespace

QString VersionPartsNormalize(const QString& s) {
    QString t = s.trimmed();
    int cut = t.indexOf(QLatin1Char('_'));
    if (cut < 0) cut = t.indexOf(QLatin1Char(' '));
    if (cut >= 0) t.truncate(cut);
    return t;
}

bool ParseVersionString(const QString& s, int& major, int& minor) {
    QString t = VersionPartsNormalize(s);
    if (t.startsWith(QLatin1Char('v')) || t.startsWith(QLatin1Char('V'))) t.remove(0, 1);
    const int p = t.indexOf(QLatin1Char('.'));
    if (p < 0) return false;
    int a = 0, b = 0;
    if (!StrictInt(t.left(p), a) || !StrictInt(t.mid(p + 1), b)) return false;
    major = a;
    minor = b;
    return true;
}

UpdateCheckOutcome DecideUpdateCheck(bool manual, const VersionFetch& fetch, const QString& ownVersion) {
    UpdateCheckOutcome out;
    if (fetch.failed) {
        out.kind = manual ? UpdateCheckOutcome::CouldNotCheck : UpdateCheckOutcome::Nothing;
        return out;
    }
    const QString remote = QString::fromUtf8(fetch.body).trimmed();
    int localMajor = 0, localMinor = 0, remoteMajor = 0, remoteMinor = 0;
    if (!ParseVersionString(ownVersion, localMajor, localMinor) ||
        !ParseVersionString(remote, remoteMajor, remoteMinor))
        return out;  // Nothing, for a manual check too
    out.localVersion = VersionPartsNormalize(ownVersion);
    out.remoteVersion = VersionPartsNormalize(remote);
    const bool newer = remoteMajor > localMajor || (remoteMajor == localMajor && remoteMinor > localMinor);
    out.kind = newer ? UpdateCheckOutcome::NewVersion : UpdateCheckOutcome::UpToDate;
    return out;
}

QUrl VersionFileUrl(const QString& host) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/maquetta_version.txt"));
    return url;
}

VersionFetch FetchHttps(const QUrl& url, int timeoutMs, const std::optional<QSslConfiguration>& ssl) {
    VersionFetch out;
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return out;

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // A redirect is answered like any other status but 200: never followed, so an
    // https address can never lead to a plain one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The answer: no data for this long ends the request.
    request.setTransferTimeout(timeoutMs);
    if (ssl) request.setSslConfiguration(*ssl);

    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > kMaxVersionFileBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // The connection (including the TLS handshake): no encrypted session within the
    // time-out ends the request; after that, only the transfer time-out counts.
    bool connected = false;
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [&] { connected = true; });
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&] {
        if (!connected) reply->abort();
    });
    connectTimer.start(timeoutMs);
    if (!reply->isFinished()) loop.exec();
    connectTimer.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!tooLarge && reply->error() == QNetworkReply::NoError && status == 200) {
        out.failed = false;
        out.body = reply->readAll();
    }
    delete reply;
    return out;
}

} // namespace tq
