// A settings file's bytes, loaded into a store in memory and read back through every key.
#include "base/DSettingsStore.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DSettingsStore store;
    if (!store.loadFromBytes(bytes))
        return 0;
    for (const QString& path : store.keyPaths()) {
        if (!store.keyExists(path))
            std::abort();
        for (const DSettingsStore::Value& value : store.values(path)) {
            // Every stored value reads back under its own name and type.
            const auto again = store.value(path, value.name);
            if (!again || again->type != value.type)
                std::abort();
        }
        store.subkeyNames(path);
    }
    return 0;
}
