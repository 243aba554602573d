#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace TestSupport {

// A small HTTP server on 127.0.0.1 for the tests of downloads. It runs in a thread of its
// own, so that it answers while the test waits (in an event loop or for a child process).
// Routes are set before Start(); a request for an unknown path gets 404.
class LocalHttpServer : public QThread {
public:
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray contentType = "application/xml";
        QByteArray body;
        QByteArray location;  // for a redirect
        bool silent = false;  // accept the request and never answer
    };

    static Response Document(const QByteArray& body, const QByteArray& contentType = "application/xml") {
        Response r;
        r.body = body;
        r.contentType = contentType;
        return r;
    }
    static Response Redirect(const QByteArray& location) {
        Response r;
        r.status = 302;
        r.reason = "Found";
        r.location = location;
        return r;
    }
    static Response Silent() {
        Response r;
        r.silent = true;
        return r;
    }

    ~LocalHttpServer() override {
        quit();
        wait();
    }

    // path: without the query ("/daily.xml").
    void Route(const QString& path, const Response& response) { m_routes.insert(path, response); }

    // Starts listening; returns the base address ("http://127.0.0.1:PORT").
    QString Start() {
        start();
        m_ready.acquire();
        return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    }

    // The request targets received so far ("/daily.xml?date_req=05/03/2008").
    QStringList Requests() const {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

    // A loopback address where nothing listens: a refused connection.
    static QString ClosedAddress() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

protected:
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                Serve(socket);
        });
        m_ready.release();
        exec();
    }

private:
    void Serve(QTcpSocket* socket) {
        struct Pending {
            QByteArray data;
            bool answered = false;  // anything more on this connection is ignored
        };
        auto pending = std::make_shared<Pending>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
            pending->data.append(socket->readAll());
            if (pending->answered || !pending->data.contains("\r\n\r\n"))
                return;
            pending->answered = true;
            const QList<QByteArray> requestLine =
                pending->data.left(pending->data.indexOf("\r\n")).split(' ');
            const QString target = QString::fromLatin1(requestLine.value(1));
            {
                QMutexLocker lock(&m_mutex);
                m_requests.append(target);
            }
            const QString path = target.section(QLatin1Char('?'), 0, 0);
            Response response;
            if (auto it = m_routes.constFind(path); it != m_routes.constEnd()) {
                response = *it;
            } else {
                response.status = 404;
                response.reason = "Not Found";
                response.contentType = "text/plain";
                response.body = "not found";
            }
            if (response.silent)
                return;
            QByteArray head =
                "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
            head += "Content-Type: " + response.contentType + "\r\n";
            if (!response.location.isEmpty())
                head += "Location: " + response.location + "\r\n";
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            head += "Connection: close\r\n\r\n";
            socket->write(head + response.body);
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QHash<QString, Response> m_routes;
    QSemaphore m_ready;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QStringList m_requests;
};

}  // namespace TestSupport
