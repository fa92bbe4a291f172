// The fixture server itself: it must end cleanly whatever its connections
// are doing, since every live test ends by destroying one.

#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

#include "LiveSupport.h"

TEST(FixtureServer, EndsCleanlyWithARequestStillHeld)
{
    auto server = std::make_unique<FixtureServer>();
    server->Put("/slow.html", "<p>first</p><!--hold--><p>rest</p>");
    server->HoldRest("/slow.html");
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(server->Url("/").port()));
    ASSERT_TRUE(WaitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write("GET /slow.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray got;
    ASSERT_TRUE(WaitUntil([&] {
        got += client.readAll();
        return got.contains("first");
    }));

    // The held request's socket and its buffer go with the server (under
    // AddressSanitizer a buffer used after it was freed shows here).
    server.reset();
    EXPECT_TRUE(WaitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(got.contains("rest"));
}
