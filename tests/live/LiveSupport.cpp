/*
 * Serves fixture pages over HTTP/1.1 from two loopback ports, from memory pages, from files below
 * a root, or as a 204, and can hold back a whole answer or the tail of a body until Release.
 * Accept buffers each socket's bytes until the headers end, takes the path from the request line,
 * and then either parks the socket in held_ or hands it to Answer, which gets status and body
 * through Body. Hold, HoldRest and Release share holds_ and held_, so a hold must be set before
 * its request arrives. WaitUntil runs the event loop for LoadPage and RunPageScript, and
 * PrepareHeadlessEngine must run before the application object exists.
 */
#include "LiveSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <memory>

FixtureServer::FixtureServer(QString root) : root_(std::move(root))
{
    // Port 0 lets the system pick a free port for each server; serverPort() reads it back, and the
    // two ports make two origins.
    for (QTcpServer* server : {&first_, &second_}) {
        server->listen(QHostAddress(QHostAddress::LocalHost), 0);
        // The server is captured so that Accept drains the pending connections of the server that
        // signalled.
        connect(server, &QTcpServer::newConnection, this, [this, server] { Accept(server); });
    }
}

FixtureServer::~FixtureServer()
{
    // Parked sockets are aborted, not answered; entries whose socket is already gone hold a null
    // QPointer and are skipped.
    for (auto& held : held_) {
        if (held.socket)
            held.socket->abort();
    }
}

QUrl FixtureServer::Url(const QString& path, int origin) const
{
    // Any origin other than 2 falls back to the first server.
    const quint16 port = origin == 2 ? second_.serverPort() : first_.serverPort();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

void FixtureServer::Put(const QString& path, QByteArray body, QByteArray contentType)
{
    pages_[path] = {std::move(body), std::move(contentType)};
}

void FixtureServer::PutNoContent(const QString& path)
{
    noContent_.insert(path);
}

void FixtureServer::Hold(const QString& path)
{
    // Code 1 parks the whole answer in the readyRead handler, while code 2 is read only in Answer;
    // a later call for the same path replaces the earlier code.
    holds_[path] = 1;
}

void FixtureServer::HoldRest(const QString& path)
{
    holds_[path] = 2;
}

void FixtureServer::Release(const QString& path)
{
    // The hold is removed first, so that Answer, called below for parked sockets, sends the full
    // answer instead of parking them again.
    holds_.remove(path);
    QList<Held> still;
    for (auto& held : held_) {
        if (held.path != path) {
            still.push_back(held);
            continue;
        }
        // Entries whose socket has already closed are dropped without an answer.
        if (!held.socket)
            continue;
        // A null rest marks a socket parked before any answer (Hold); otherwise the headers and
        // the first part went out already and only the tail is left.
        if (held.rest.isNull()) {
            Answer(held.socket);
        } else {
            held.socket->write(held.rest);
            held.socket->disconnectFromHost();
        }
    }
    held_ = still;
}

void FixtureServer::Accept(QTcpServer* server)
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bound to the server, not to this object: the server lets go of the
        // handler before its sockets die with it, after requestText_ is gone.
        connect(socket, &QObject::destroyed, server, [this, socket] { requestText_.remove(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            QByteArray& request = requestText_[socket];
            request += socket->readAll();
            // This waits for the blank line that ends the headers, and the path property marks a
            // socket already handled, so later bytes on it are ignored.
            if (!request.contains("\r\n\r\n") || socket->property("path").isValid())
                return;
            // The second space-separated token of the request line is the target, with the query
            // cut off: "GET /a.html?x=1 HTTP/1.1" gives "/a.html".
            const QString path = QString::fromLatin1(request.split(' ').value(1)).section('?', 0, 0);
            socket->setProperty("path", path);
            if (holds_.value(path) == 1) {
                held_.push_back({socket, path, QByteArray()});
                return;
            }
            Answer(socket);
        });
    }
}

bool FixtureServer::Body(const QString& path, QByteArray& body, QByteArray& type) const
{
    // Memory pages take precedence over files and get no port substitution.
    if (pages_.contains(path)) {
        body = pages_[path].first;
        type = pages_[path].second;
        return true;
    }
    // Without a root only memory pages exist, and any path containing ".." is refused.
    if (root_.isEmpty() || path.contains(QLatin1String("..")))
        return false;
    QFile file(root_ + path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    body = file.readAll();
    if (path.endsWith(QLatin1String(".xml"))) {
        type = "application/xml";
    } else if (path.endsWith(QLatin1String(".png"))) {
        type = "image/png";
    } else {
        type = "text/html; charset=utf-8";
        body.replace("{{PORT1}}", QByteArray::number(first_.serverPort()));
        body.replace("{{PORT2}}", QByteArray::number(second_.serverPort()));
    }
    return true;
}

void FixtureServer::Answer(QTcpSocket* socket)
{
    const QString path = socket->property("path").toString();
    QByteArray body;
    QByteArray type = "text/plain";
    QByteArray status = "200 OK";
    // A 204 keeps the empty body and the text/plain type, so it goes out with Content-Length 0.
    if (noContent_.contains(path)) {
        status = "204 No Content";
    } else if (!Body(path, body, type)) {
        status = "404 Not Found";
        body = "not found";
    }
    const QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                            "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    const qsizetype cut = body.indexOf("<!--hold-->");
    // The tail kept for Release starts at the marker itself, so the marker goes out with the rest;
    // a page without the marker is answered whole even under HoldRest.
    if (holds_.value(path) == 2 && cut >= 0) {
        // The first part, padded so that the browser shows it at once; the
        // end of the connection ends the body.
        socket->write(head + "\r\n" + body.left(cut) + QByteArray(4096, ' '));
        held_.push_back({socket, path, body.mid(cut)});
        return;
    }
    socket->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    bool timedOut = false;
    // Both timers belong to this call's scope and the loop, so neither fires after the function
    // returns.
    QTimer::singleShot(timeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // A condition that is already true returns without running the loop.
    if (done())
        return true;
    poll.start(5);
    loop.exec();
    // After a timeout, done is checked once more, so a condition met at the last moment still
    // counts.
    return !timedOut || done();
}

bool LoadPage(QWebEnginePage& page, const QUrl& url, int timeoutMs)
{
    // Shared ownership keeps the flag alive for the handler: -1 means pending, 1 a successful load
    // and 0 a failed one.
    auto finished = std::make_shared<int>(-1);
    auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished,
                                       [finished](bool ok) { *finished = ok ? 1 : 0; });
    page.load(url);
    const bool done = WaitUntil([&] { return *finished >= 0; }, timeoutMs);
    // Disconnecting keeps a later load of the same page from writing into this call's flag.
    QObject::disconnect(connection);
    return done && *finished == 1;
}

QVariant RunPageScript(QWebEnginePage& page, const QString& script, int timeoutMs)
{
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    // World id 0 is the page's main world, where the page's own scripts run.
    page.runJavaScript(script, 0, [result](const QVariant& value) {
        result->first = true;
        result->second = value;
    });
    // The wait's result is ignored, so on timeout the invalid default QVariant comes back; the
    // shared pair stays valid if the callback arrives later.
    WaitUntil([&] { return result->first; }, timeoutMs);
    return result->second;
}

void PrepareHeadlessEngine()
{
    // Each variable is set only when empty, so a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging");
    // The web engine needs shared OpenGL contexts, and this attribute must be set before the
    // application object is created, which is why main calls this first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
