// A proxy file's bytes cut into entries; the entries written out again read back the same.
#include "storage/ProxyFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ProxyFileTokens tokens = tokenizeProxyFile(bytes);
    QByteArray written;
    for (const ProxyFileEntry& entry : tokens.entries) {
        if (entry.host.isEmpty() || entry.port < 1 || entry.port > 65535)
            std::abort();
        const QByteArray host = entry.host.contains(':') ? '[' + entry.host + ']' : entry.host;
        written += host + ':' + QByteArray::number(entry.port) + "\r\n";
    }
    const ProxyFileTokens again = tokenizeProxyFile(written);
    if (again.entries != tokens.entries || again.skipped != 0)
        std::abort();
    return 0;
}
