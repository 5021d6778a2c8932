// The update check: version texts, what each answer shows, and real HTTPS requests
// to a server on 127.0.0.1 that the test runs with a certificate it makes itself.
#include "core/update_check.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tq {
namespace {

// Blanks at the ends go first, then the text is cut at "_" or at a blank: "4.71_a b" becomes
// "4.71". A leading "v" stays, because the normalised text is also the one shown to the user.
TEST(UpdateCheckVersion, NormalizeCutsSuffixOrFirstBlank) {
    EXPECT_EQ(VersionPartsNormalize(QStringLiteral("  v4.80_beta  ")), QStringLiteral("v4.80"));
    EXPECT_EQ(VersionPartsNormalize(QStringLiteral("4.71 release notes")), QStringLiteral("4.71"));
    EXPECT_EQ(VersionPartsNormalize(QStringLiteral("4.71_a b")), QStringLiteral("4.71"));
    EXPECT_EQ(VersionPartsNormalize(QStringLiteral("4.70")), QStringLiteral("4.70"));
}

TEST(UpdateCheckVersion, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor;
    };
    // Accepted are digits, one dot and digits, after an optional single "v" or "V". A second line
    // makes the text invalid instead of being dropped, so "4.71\n4.72" is refused.
    const Case cases[] = {
        {"4.70", true, 4, 70},    {"v4.80_beta", true, 4, 80}, {" V5.0 ", true, 5, 0},
        {"4.7", true, 4, 7},      {"4.70.1", false, 0, 0},     {"470", false, 0, 0},
        {"4.x", false, 0, 0},     {".70", false, 0, 0},        {"4.", false, 0, 0},
        {"4.71\n4.72", false, 0, 0}, {"<html>", false, 0, 0}, {"vv4.70", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 reveals a success that leaves an output unset. After a failure the two
        // values are not checked, so callers should not rely on them.
        int major = -1, minor = -1;
        EXPECT_EQ(ParseVersionString(QString::fromLatin1(c.text), major, minor), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(major, c.major) << c.text;
            EXPECT_EQ(minor, c.minor) << c.text;
        }
    }
}

TEST(UpdateCheckDecision, VersionTable) {
    using K = UpdateCheckOutcome;
    struct Case {
        const char* body;
        K::Kind kind;
    };
    // Minor numbers compare as integers: 4.8 and 4.7 are older than 4.70.
    const Case cases[] = {
        {"4.71", K::NewVersion}, {"5.0", K::NewVersion},   {"4.70", K::UpToDate},
        {"4.8", K::UpToDate},    {"4.7", K::UpToDate},     {"3.99", K::UpToDate},
        {"  v4.80_beta \r\n", K::NewVersion},
        {"4.71\nsecond line", K::Nothing}, {"garbage", K::Nothing}, {"", K::Nothing},
    };
    // Any body that was fetched, even garbage, leads to the same outcome for both kinds of check.
    for (bool manual : {true, false}) {
        for (const Case& c : cases) {
            VersionFetch fetch;
            // A VersionFetch starts out as failed, so a test that stands for an answer has to
            // clear the flag.
            fetch.failed = false;
            fetch.body = c.body;
            EXPECT_EQ(DecideUpdateCheck(manual, fetch).kind, c.kind) << c.body << " manual " << manual;
        }
    }
}

TEST(UpdateCheckDecision, NewVersionTextsKeepTheLetter) {
    VersionFetch fetch;
    fetch.failed = false;
    fetch.body = "  v4.80_beta ";
    const UpdateCheckOutcome out = DecideUpdateCheck(false, fetch);
    EXPECT_EQ(out.kind, UpdateCheckOutcome::NewVersion);
    EXPECT_EQ(out.remoteVersion, QStringLiteral("v4.80"));
    // The tables in these tests are built around this local version; a new program version shifts
    // which answers count as newer.
    EXPECT_EQ(out.localVersion, QStringLiteral("4.70"));
}

TEST(UpdateCheckDecision, FailureSpeaksOnlyWhenAskedFor) {
    VersionFetch failed;  // failed by default
    EXPECT_EQ(DecideUpdateCheck(true, failed).kind, UpdateCheckOutcome::CouldNotCheck);
    EXPECT_EQ(DecideUpdateCheck(false, failed).kind, UpdateCheckOutcome::Nothing);
}

// Any scheme but https is reported as a failed fetch. No server is needed for these addresses, and
// the short time limit keeps the test quick.
TEST(UpdateCheckFetch, PlainHttpIsNeverRequested) {
    EXPECT_TRUE(FetchHttps(QUrl(QStringLiteral("http://127.0.0.1:9/maquetta_version.txt")), 200).failed);
    EXPECT_TRUE(FetchHttps(QUrl(QStringLiteral("ftp://127.0.0.1/x")), 200).failed);
    EXPECT_EQ(VersionFileUrl(QStringLiteral("example.org")).toString(),
              QStringLiteral("https://example.org/maquetta_version.txt"));
}

// An HTTPS server on 127.0.0.1 with a self-signed certificate made for the test.
class LoopbackHttps : public ::testing::Test {
protected:
    // Silent reads the request but sends nothing and leaves the connection open, so the client's
    // own time limit has to end the wait.
    enum class Mode { Answer, Silent };

    // Makes a key and certificate with the openssl program, starts the server with them and
    // prepares a client configuration that accepts them. A failed ASSERT in here keeps the test
    // body from running.
    void SetUp() override {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        ASSERT_TRUE(dir.isValid());
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        // "-nodes" leaves the key unencrypted, so QSslKey can read it without a passphrase. The
        // subjectAltName entry lets the client match the certificate with the IP address in the
        // URL.
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0) << "openssl could not make the test certificate";
        QFile kf(key), cf(cert);
        ASSERT_TRUE(kf.open(QIODevice::ReadOnly) && cf.open(QIODevice::ReadOnly));
        const QSslKey sslKey(kf.readAll(), QSsl::Rsa);
        const QList<QSslCertificate> certs = QSslCertificate::fromData(cf.readAll());
        ASSERT_FALSE(sslKey.isNull());
        ASSERT_EQ(certs.size(), 1);

        QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
        serverConfig.setLocalCertificate(certs.first());
        serverConfig.setPrivateKey(sslKey);
        // The server asks for no client certificate; checking the peer is the client's part in
        // these tests.
        serverConfig.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(serverConfig);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QIODevice::readyRead, s, [this, s] {
                    // A request may arrive in several pieces, so they are collected until the
                    // blank line that ends the headers. disconnectFromHost closes once the pending
                    // bytes are written.
                    request += s->readAll();
                    if (!request.contains("\r\n\r\n") || mode == Mode::Silent) return;
                    s->write(response);
                    s->flush();
                    s->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system choose a free port, so parallel runs do not collide; Fetch asks
        // the server for the number.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

        // The client trusts exactly the test's certificate.
        clientConfig = QSslConfiguration::defaultConfiguration();
        // This replaces the list of authorities instead of extending it.
        clientConfig.setCaCertificates(certs);
    }

    // Content-Length is counted from the body, 5 for "4.71\n", so the client knows where the
    // answer ends.
    static QByteArray Http(int status, const char* reason, const QByteArray& body) {
        return QByteArray("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reason +
               "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // Fetches the version file on a worker thread while the server is served here.
    VersionFetch Fetch(int timeoutMs = 5000) {
        const QUrl url(QStringLiteral("https://127.0.0.1:%1/maquetta_version.txt").arg(server.serverPort()));
        VersionFetch out;
        // The server lives on the test's thread and needs its event loop. A blocking fetch on that
        // same thread would keep the server from answering, hence the worker.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            out = FetchHttps(url, timeoutMs, clientConfig);
            done = true;
        });
        QElapsedTimer bound;  // ends a hung wait; not a timing check
        bound.start();
        while (!done && bound.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The worker uses out, url and done by reference, so it must have ended before they go out
        // of scope; out is read after this point only.
        worker.join();
        return out;
    }

    QTemporaryDir dir;
    QSslServer server;
    QSslConfiguration clientConfig;
    Mode mode = Mode::Answer;
    // The handler appends to request and sends response, so a test sets response before it calls
    // Fetch.
    QByteArray response, request;
};

TEST_F(LoopbackHttps, SixAnswers) {
    using K = UpdateCheckOutcome;
    struct Case {
        const char* name;
        QByteArray response;
        K::Kind manual, silent;
    };
    const Case cases[] = {
        {"newer", Http(200, "OK", "4.71\n"), K::NewVersion, K::NewVersion},
        {"same", Http(200, "OK", "4.70"), K::UpToDate, K::UpToDate},
        {"older", Http(200, "OK", "4.8"), K::UpToDate, K::UpToDate},
        {"404", Http(404, "Not Found", "4.71"), K::CouldNotCheck, K::Nothing},
        {"garbage", Http(200, "OK", "<html><body>oops</body></html>"), K::Nothing, K::Nothing},
    };
    for (const Case& c : cases) {
        response = c.response;
        // The handler only appends. Without clearing, the old header end would still be found and
        // the check below would look at the first request again.
        request.clear();
        const VersionFetch fetch = Fetch();
        EXPECT_TRUE(request.startsWith("GET /maquetta_version.txt HTTP/1.1\r\n")) << c.name;
        EXPECT_EQ(DecideUpdateCheck(true, fetch).kind, c.manual) << c.name;
        EXPECT_EQ(DecideUpdateCheck(false, fetch).kind, c.silent) << c.name;
    }
}

TEST_F(LoopbackHttps, ServerThatNeverAnswersTimesOut) {
    mode = Mode::Silent;
    // The limit of 300 ms lies far below the 60 s guard in Fetch, so the result comes from
    // FetchHttps itself.
    const VersionFetch fetch = Fetch(300);
    EXPECT_TRUE(fetch.failed);
    EXPECT_EQ(DecideUpdateCheck(true, fetch).kind, UpdateCheckOutcome::CouldNotCheck);
    EXPECT_EQ(DecideUpdateCheck(false, fetch).kind, UpdateCheckOutcome::Nothing);
}

TEST_F(LoopbackHttps, UntrustedCertificateFails) {
    // A good answer naming a newer version, so the failure is due to the certificate and not to
    // the content.
    response = Http(200, "OK", "4.71");
    clientConfig = QSslConfiguration::defaultConfiguration();  // the test's certificate is not trusted
    EXPECT_TRUE(Fetch().failed);
}

} // namespace
} // namespace tq
