// A language file's bytes, read with and without its translation pairs.
#include "l10n/DLanguageTranslator.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Every text of the file is cut from its UTF-16 code units.
void checkLengths(const LanguageFile& file, qsizetype units) {
    if (file.standardName.size() > units || file.localName.size() > units)
        std::abort();
    for (auto it = file.pairs.cbegin(); it != file.pairs.cend(); ++it) {
        if (it.key().isEmpty() || it.value().isEmpty() ||
            it.key().size() + it.value().size() > units)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype units = bytes.size() / 2;
    checkLengths(DLanguageTranslator::parse(bytes, true), units);
    const LanguageFile headers = DLanguageTranslator::parse(bytes, false);
    if (!headers.pairs.isEmpty())
        std::abort();
    checkLengths(headers, units);
    return 0;
}
