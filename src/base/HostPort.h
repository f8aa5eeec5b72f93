#pragma once

#include <QString>

// Checks a server written "host" or "host:port" (an IPv6 address as "[address]:port"): a port
// that is written must be a number from 1 to 65535, and a host must be there. False, with a
// message naming the text, otherwise.
bool checkHostPort(const QString& text, QString* error = nullptr);

// A proxy's host and port as given: a host must be there and the port be a number from 1 to
// 65535. False, with the reason, otherwise.
bool checkProxyHostPort(const QString& host, const QString& port, QString* error = nullptr);

// The same for a comma-separated list of them (the DNS servers).
bool checkHostPortList(const QString& text, QString* error = nullptr);

// True for a host a connection can name: an IPv4 or IPv6 address (without brackets), or a
// host name of labels of letters, digits and inner hyphens, each at most 63 characters, at most
// 253 in all.
bool isValidHostName(const QString& host);

// The host of a server written "host", "host:port", "[address]:port" or as a bare IPv6 address.
QString hostOfServer(const QString& server);
