/*
 * Checks which server texts checkHostPort and checkHostPortList accept, and what hostOfServer
 * keeps of a server text. A rejected text must come with an error that quotes it, and an accepted
 * one with no error.
 */
#include "base/HostPort.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(HostPortTest, PortsMustBeFrom1To65535) {
    struct Case {
        QString text;
        bool ok;
    };
    // A bare IPv6 address such as "::1" counts as a host without a port. With brackets, a port
    // must follow the closing bracket after a colon and lie in 1 to 65535.
    const Case cases[] = {
        {u"whois.example"_s, true},
        {u"127.0.0.1:43"_s, true},
        {u"h:1"_s, true},
        {u"h:65535"_s, true},
        {u"[::1]:4343"_s, true},
        {u"::1"_s, true},
        {u"127.0.0.1:99999"_s, false},
        {u"h:0"_s, false},
        {u"h:65536"_s, false},
        {u"h:"_s, false},
        {u"h:-1"_s, false},
        {u"h:4x"_s, false},
        {u":43"_s, false},
        {u"[::1]:0"_s, false},
        {u"[::1]x"_s, false},
        {u""_s, false},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(checkHostPort(c.text, &error), c.ok) << c.text.toStdString();
        EXPECT_EQ(error.isEmpty(), c.ok) << c.text.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(error.contains(c.text)) << error.toStdString();
        }
    }
    // A space after a comma is allowed, and a single bad port fails the whole list.
    EXPECT_TRUE(checkHostPortList(u"127.0.0.1:5353, 10.0.0.1"_s));
    EXPECT_FALSE(checkHostPortList(u"127.0.0.1:5353,10.0.0.1:99999"_s));
}

TEST(HostPortTest, HostOfAServer) {
    // Surrounding spaces go, letter case stays, and brackets and port are removed; an unbracketed
    // IPv6 address is returned whole.
    const std::pair<QString, QString> cases[] = {
        {u"whois.example"_s, u"whois.example"_s},
        {u" Whois.Example:43 "_s, u"Whois.Example"_s},
        {u"[::1]:4343"_s, u"::1"_s},
        {u"::1"_s, u"::1"_s},
        {u"2001:db8::1"_s, u"2001:db8::1"_s},
        {u"127.0.0.1:43"_s, u"127.0.0.1"_s},
        {u""_s, u""_s},
    };
    for (const auto& [server, host] : cases)
        EXPECT_EQ(hostOfServer(server), host) << server.toStdString();
}
