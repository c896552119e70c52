#pragma once
// The update check as the program runs it: a registered application object
// at version 2.5.0 (38), the module joined, one screen, a local server on
// 127.0.0.1 in place of the maker's, sounds and the links handed to the
// browser counted (nothing is opened).
#include "tests/support/TestEnv.h"
#include "app/App.h"
#include "app/Pictures.h"
#include "platform/Screens.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"
#include "update/HttpConnection.h"
#include "update/HttpConnection_p.h"
#include "update/UpdateModule.h"
#include "update/theUpdateChecker.h"
#include "update/winNowaWersja.h"
#include "update/winNowaWersjaSheet.h"

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// Plays the maker's server, over plain HTTP or, given a certificate and its
// key, over TLS: answers every request with the status and body set, or
// keeps silent, or leaves the answer to a hostile hook, and records the
// request targets and the connections accepted.
class LocalServer {
public:
    int status = 200;
    QByteArray body;
    // When set, every other target is sent there with a redirect.
    QString redirectTo;
    bool silent = false;
    // When set, answers in place of the above, given the socket and the
    // request's target.
    std::function<void(QTcpSocket &, const QString &)> answer;
    QStringList targets;
    int connections = 0;

    explicit LocalServer(const QSslCertificate &certificate = QSslCertificate(), const QSslKey &key = QSslKey())
    {
        if (certificate.isNull()) {
            server = std::make_unique<QTcpServer>();
        } else {
            auto tls = std::make_unique<QSslServer>();
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(certificate);
            config.setPrivateKey(key);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(config);
            server = std::move(tls);
            scheme = QStringLiteral("https");
        }
        server->listen(QHostAddress::LocalHost);
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *s = server->nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    const QString target = QString::fromUtf8(request.split(' ').value(1));
                    targets << target;
                    if (silent)
                        return;
                    if (answer) {
                        answer(*s, target);
                        return;
                    }
                    const bool redirect = !redirectTo.isEmpty() && QUrl(redirectTo).path() != target;
                    const QByteArray content = redirect ? QByteArray() : body;
                    s->write("HTTP/1.1 " + QByteArray::number(redirect ? 302 : status) +
                             " X\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\n" +
                             (redirect ? "Location: " + redirectTo.toUtf8() + "\r\n" : QByteArray()) +
                             "Connection: close\r\n\r\n" + content);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QUrl base() const { return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(server->serverPort())); }
    std::unique_ptr<QTcpServer> server;
    QString scheme = QStringLiteral("http");
};

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.setVersionData(2, 5, 0, 38, 3, QStringLiteral("2.5"), QStringLiteral("2.5.0"), QString());
        app.registerAsApplicationObject();
        update::join(app);
        GEMDOS::clearJournalForTesting();
        prefs::g = prefs::Model{};
        App::jestNowaWersja = false;
        platform::setScreensForTesting([] {
            return std::vector<platform::ScreenInfo>{{0, 0, 1440, 900, 0, 25, 1440, 875}};
        });
        update::setBaseAddressForTesting(server.base());
        QFile sound(sounds.filePath(QStringLiteral("snd_nowa.wav")));
        sound.open(QIODevice::WriteOnly);
        pictures::setFolderForTesting(sounds.path());
        update::playSound = [this](Sound &) { ++plays; };
        app.showUrl = [this](const QUrl &url) {
            links << url;
            return true;
        };
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        App::myUpdateChecker.reset();
        update::setBaseAddressForTesting({});
        update::setTimeoutForTesting(0);
        update::setInterfacesForTesting({});
        update::setExtraCaCertificatesForTesting({});
        pictures::setFolderForTesting({});
        platform::setScreensForTesting({});
    }

    // Sends a check as the Help menu (asked) or the start-up does, and waits
    // until its connection is done.
    std::shared_ptr<theUpdateChecker> runCheck(bool asked)
    {
        auto check = update::newUpdateChecker();
        check->ręcznik = asked;
        check->check(true);
        auto checker = update::checkerOf(check.get());
        waitUntilDone(*checker);
        return checker;
    }
    // The Help menu's check on the server's answer; the window it leaves open.
    winNowaWersja *askedCheck(const QByteArray &body)
    {
        server.body = body;
        app.PomocSprawdźczyjestnowawersja_Action();
        waitUntilDone(*update::checkerOf(App::myUpdateChecker.get()));
        return winNowaWersja::openInstance();
    }
    static void waitUntilDone(const theUpdateChecker &checker)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !checker.xHTTP->isBusy(); }, 10000));
        QCoreApplication::processEvents();
    }

    static QStringList journal()
    {
        return GEMDOS::dziennik_all().split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    }

    // A text by its code points, so that U+00A0, U+2014 and U+2026 show in a failure.
    static std::string codePoints(const QString &s) { return testenv::codePoints(s); }

    App app;
    LocalServer server;
    QTemporaryDir sounds;
    QList<QUrl> links;
    int plays = 0;
};
