// An update file's bytes read record by record.
#include "online/DUpdateFileReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkRecord(const DUpdateFileReader& reader) {
    if (reader.fieldCount() > DUpdateFileReader::kMaxFields)
        std::abort();
    for (int i = 0; i < reader.fieldCount(); ++i)
        if (reader.field(i).size() > DUpdateFileReader::kMaxFieldChars)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DUpdateFileReader reader;
    if (!reader.openBytes(bytes))
        std::abort();
    if (reader.header().size() > DUpdateFileReader::kMaxFields || reader.size() != bytes.size())
        std::abort();
    qint64 position = reader.position();
    // Every record takes at least one byte, and the end is reached with the whole input read.
    while (reader.next()) {
        checkRecord(reader);
        if (reader.position() <= position || reader.position() > reader.size())
            std::abort();
        position = reader.position();
        for (const QString& name : reader.header())
            reader.field(name);
    }
    if (reader.position() != reader.size())
        std::abort();
    return 0;
}
