#pragma once
// Test and benchmark support for the live document model: a small HTTP server
// on the loopback address that serves the fixture pages from two ports (two
// origins), and waits that run the event loop instead of sleeping.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>

class QWebEnginePage;

class FixtureServer : public QObject {
public:
    // Serves the files below `root`; in .html files "{{PORT1}}" and
    // "{{PORT2}}" become the two ports.
    explicit FixtureServer(QString root = QString());
    ~FixtureServer() override;

    // The address of `path` ("/x.html") on the first or the second origin.
    QUrl Url(const QString& path, int origin = 1) const;

    // A page served from memory instead of a file.
    void Put(const QString& path, QByteArray body, QByteArray contentType = "text/html; charset=utf-8");
    // An address answered "204 No Content": no body, nothing to show.
    void PutNoContent(const QString& path);
    // Answers for `path` wait until Release(path).
    void Hold(const QString& path);
    // Answers for `path` send their headers and the body up to the first
    // "<!--hold-->", and the rest on Release(path).
    void HoldRest(const QString& path);
    void Release(const QString& path);

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        QString path;
        QByteArray rest;
    };

    void Accept(QTcpServer* server);
    void Answer(QTcpSocket* socket);
    bool Body(const QString& path, QByteArray& body, QByteArray& type) const;

    QString root_;
    QTcpServer first_;
    QTcpServer second_;
    QHash<QString, std::pair<QByteArray, QByteArray>> pages_;
    QSet<QString> noContent_;
    QHash<QString, int> holds_;  // 1 whole answer, 2 the rest of the body
    QHash<QTcpSocket*, QByteArray> requestText_;
    QList<Held> held_;
};

// Runs the event loop until `done` is true or `timeoutMs` passes; false on
// timeout. Returns between events, never from inside a signal of the engine.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000);

// Loads the address and waits until the page reports the load finished.
bool LoadPage(QWebEnginePage& page, const QUrl& url, int timeoutMs = 15000);

// Runs a script in the page's own world and waits for its result (for a test
// to act as the page itself would: change a field, start a busy loop).
QVariant RunPageScript(QWebEnginePage& page, const QString& script, int timeoutMs = 15000);

// Sets what the environment must hold for the engine to run headless, unless
// already set.
void PrepareHeadlessEngine();
