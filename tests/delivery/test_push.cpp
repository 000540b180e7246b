// The push route against a real HTTP server on loopback (tests/peers/push_peer.py).
#include "CliRun.h"
#include "PushPeer.h"
#include "ServicesRig.h"

#include "core/Options.h"
#include "delivery/PushNotifier.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

using namespace kestrova;
using delivery::PushKind;
using delivery::PushNotifier;
using testing::header;
using testing::PushPeer;

namespace {

// Made up for these tests; neither may ever show in a status line or the log.
const QString kToken = QStringLiteral("tk_9f8e7d6c5b4a");
const QString kPassword = QStringLiteral("pUsh-s3cret");

} // namespace

class TestPush : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bothConventions_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("logon");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("authorization");
        // clang-format off
        QTest::newRow("ntfy, alarm") << 0 << QString() << QString() << int(PushKind::Alarm) << QString();
        QTest::newRow("ntfy, bearer token") << 0 << kToken << QString() << int(PushKind::Quotes) << QStringLiteral("Bearer ") + kToken;
        QTest::newRow("webhook, bearer token") << 1 << kToken << QString() << int(PushKind::Mail) << QStringLiteral("Bearer ") + kToken;
        QTest::newRow("webhook, log-on in the URL")
            << 1 << QString() << QStringLiteral("alice:") + kPassword << int(PushKind::Manual)
            << QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("alice:" + kPassword.toUtf8()).toBase64());
        // clang-format on
    }
    void bothConventions()
    {
        QFETCH(int, style);
        QFETCH(QString, token);
        QFETCH(QString, logon);
        QFETCH(int, kind);
        QFETCH(QString, authorization);
        PushPeer peer;
        QVERIFY2(peer.start(QStringLiteral("accept")), peer.process.log().constData());
        testing::ServicesRig rig;
        core::PushOptions options{true, qint16(style), peer.url(QStringLiteral("/alerts"), logon), token, 5};
        PushNotifier push(rig.services, options);
        const QString text = QStringLiteral("+IBM 151.25*, MSFT 50.00 \u20ac \u00fcber");
        QVERIFY(push.notify(text, PushKind(kind)));

        const QList<QJsonObject> got = peer.requests();
        QCOMPARE(got.size(), 1);
        const QJsonObject& r = got.first();
        QCOMPARE(r.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(r.value(QStringLiteral("path")).toString(), QStringLiteral("/alerts"));
        QCOMPARE(header(r, QStringLiteral("Authorization")), authorization);
        const QString body = r.value(QStringLiteral("body")).toString();
        const QString title = PushNotifier::title(PushKind(kind));
        const int priority = PushNotifier::priority(PushKind(kind));
        if (style == 0) {
            QCOMPARE(body, text);
            QCOMPARE(header(r, QStringLiteral("Title")), title);
            QCOMPARE(header(r, QStringLiteral("Priority")), QString::number(priority));
            QCOMPARE(header(r, QStringLiteral("Tags")), PushNotifier::tags(PushKind(kind)));
        } else {
            const QJsonObject json = QJsonDocument::fromJson(body.toUtf8()).object();
            QCOMPARE(header(r, QStringLiteral("Content-Type")), QStringLiteral("application/json"));
            QCOMPARE(json.value(QStringLiteral("title")).toString(), title);
            QCOMPARE(json.value(QStringLiteral("message")).toString(), text);
            QCOMPARE(json.value(QStringLiteral("priority")).toInt(), priority);
            QCOMPARE(json.size(), 3);
        }
        QCOMPARE(rig.host.statusLines.filter(QStringLiteral("Push: Message Sent")).size(), 1);
        const QString seen = rig.activity() + rig.host.statusLines.join(u'\n') + rig.host.terminal;
        QVERIFY(!seen.contains(kToken) && !seen.contains(kPassword));
    }

    void failuresAreRetriedThenReported_data()
    {
        QTest::addColumn<QString>("mode"); // of the peer; empty: none runs
        QTest::addColumn<QString>("url");  // PEER stands for the peer's topic URL with a log-on
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("status"); // the one status line; empty: none at all
        const QString unable =
            QStringLiteral("Push: Unable to send to http://bob:***@127.0.0.1:PORT/t after 3 attempts (");
        // clang-format off
        QTest::newRow("server error") << "fail" << "PEER" << true << 3 << unable + QStringLiteral("HTTP 500)");
        QTest::newRow("server hangs") << "hang" << "PEER" << true << 3 << unable + QStringLiteral("Operation timed out");
        QTest::newRow("nobody listens") << "" << "PEER" << true << 0 << unable;
        QTest::newRow("ftp refused") << "accept"
                                     << "ftp://127.0.0.1/t" << true << 0
                                     << "Push: refused ftp://127.0.0.1/t: only http:// and https:// URLs can be used";
        QTest::newRow("file refused") << "accept"
                                      << "file:///etc/passwd" << true << 0
                                      << "Push: refused file:///etc/passwd: only http:// and https:// URLs can be used";
        QTest::newRow("switched off") << "accept" << "PEER" << false << 0 << "";
        // clang-format on
    }
    void failuresAreRetriedThenReported()
    {
        QFETCH(QString, mode);
        QFETCH(QString, url);
        QFETCH(bool, enabled);
        QFETCH(int, requests);
        QFETCH(QString, status);
        PushPeer peer;
        if (mode.isEmpty()) {
            peer.port = testing::freePort();
        } else {
            QVERIFY2(peer.start(mode), peer.process.log().constData());
        }
        if (url == QLatin1String("PEER")) {
            url = peer.url(QStringLiteral("/t"), QStringLiteral("bob:") + kPassword);
        }
        status.replace(QStringLiteral("PORT"), QString::number(peer.port));
        testing::ServicesRig rig;
        core::PushOptions options{enabled, 0, url, kToken, 1};
        PushNotifier push(rig.services, options);
        QElapsedTimer took;
        took.start();
        QVERIFY(!push.notify(QStringLiteral("IBM 150.00"), PushKind::Quotes));
        // Three attempts of the one second push.timeout allows (the pauses between them run on
        // the test's clock), well short of what the default five would take.
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(peer.requests().size(), requests);
        const QStringList lines = rig.host.statusLines.filter(QStringLiteral("Push:"));
        if (status.isEmpty()) {
            QVERIFY(lines.isEmpty());
            return;
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(status), qPrintable(lines.first()));
        QVERIFY2(rig.activity().contains(lines.first().left(lines.first().indexOf(QLatin1String("   ")))),
                 qPrintable(rig.activity()));
        const QString seen = rig.activity() + lines.join(u'\n');
        QVERIFY(!seen.contains(kToken) && !seen.contains(kPassword));
    }

    void pushOnlyFromTheCommandLine()
    {
        PushPeer peer;
        QVERIFY2(peer.start(QStringLiteral("accept")), peer.process.log().constData());
        QTemporaryDir dir;
        const QString pgr = testing::writeOptionsFile(dir, core::Options{}, QStringLiteral("watch.pgr"));
        QVERIFY(!pgr.isEmpty());
        const QStringList base{QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--portfolio"), pgr};
        auto set = [&](const QString& name, const QString& value, const QByteArray& input = {}) {
            return testing::runCli(
                dir, base + QStringList{QStringLiteral("options"), QStringLiteral("set"), name, value}, 60000, input);
        };
        // The route is off, then an ftp URL is refused.
        const QStringList pushX{QStringLiteral("page"), QStringLiteral("--push-only"), QStringLiteral("x")};
        QCOMPARE(testing::runCli(dir, base + pushX).code, 1);
        QCOMPARE(set(QStringLiteral("push.url"), QStringLiteral("ftp://127.0.0.1/t")).code, 2);
        // The log-on comes on standard input, never on a command line.
        const QString url = peer.url(QStringLiteral("/phone"), QStringLiteral("carol:") + kPassword);
        testing::CliRun r = set(QStringLiteral("push.url"), QStringLiteral("-"), url.toUtf8() + '\n');
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(),
                 QStringLiteral("push.url = ") + peer.url(QStringLiteral("/phone"), QStringLiteral("carol:***")));
        QCOMPARE(set(QStringLiteral("push.enabled"), QStringLiteral("on")).code, 0);
        QVERIFY(!testing::readFile(pgr).contains(kPassword.toUtf8())); // scrambled at rest

        r = testing::runCli(dir, base + QStringList{QStringLiteral("page"), QStringLiteral("--push-only"),
                                                    QStringLiteral("Call"), QStringLiteral("me")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("Push: Message Sent"));
        const QList<QJsonObject> got = peer.requests();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().value(QStringLiteral("body")).toString(), QStringLiteral("Call me"));
        QCOMPARE(header(got.first(), QStringLiteral("Title")), PushNotifier::title(PushKind::Manual));
        QCOMPARE(header(got.first(), QStringLiteral("Authorization")),
                 QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("carol:" + kPassword.toUtf8()).toBase64()));
        QVERIFY(!testing::readFile(dir.filePath(QStringLiteral("activity.txt"))).contains(kPassword.toUtf8()));
    }
};

QTEST_GUILESS_MAIN(TestPush)
#include "test_push.moc"
