// A proxy's reply at one step of the exchange. The first byte picks the step (SOCKS 4, SOCKS 5
// method, login and connect, HTTP CONNECT) and whether a login was given; the rest is what
// the proxy sent.
#include "lookup/DProxySocketLayer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const auto kind = static_cast<ProxyReply::Kind>(data[0] % 5);
    const bool auth = (data[0] & 0x80) != 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1),
                               static_cast<qsizetype>(size - 1));
    const ProxyReply reply = ProxyReply::Read(kind, bytes, auth);
    if (reply.error != 0)
        return 0;
    if (reply.length < 0 || reply.length > bytes.size() ||
        reply.length > ProxyReply::MaxLength(kind))
        std::abort();
    if (reply.length == 0)
        return 0;
    // The reply arrives in pieces: one byte less is still incomplete, and what follows the
    // reply (tunnel data) is not part of it.
    const ProxyReply shorter = ProxyReply::Read(kind, bytes.first(reply.length - 1), auth);
    if (shorter.error != 0 || shorter.length != 0)
        std::abort();
    const ProxyReply exact = ProxyReply::Read(kind, bytes.first(reply.length), auth);
    if (exact.error != 0 || exact.length != reply.length || exact.wantsLogin != reply.wantsLogin)
        std::abort();
    return 0;
}
