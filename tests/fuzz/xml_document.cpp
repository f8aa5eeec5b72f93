// An XML document's bytes, converted from UTF-8, parsed into a tree and walked as a news feed.
#include "online/CXMLReader.h"
#include "online/DRssChannel.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = CXMLReader::fromUtf8(bytes);
    // One character at most for each byte.
    if (text.size() > bytes.size())
        std::abort();
    CXMLReader reader;
    if (!reader.parse(text)) {
        if (reader.root())
            std::abort();
        return 0;
    }
    // Names, texts and values are cut from the text (references only shorten them).
    std::vector<const XmlNode*> pending{reader.root()};
    while (!pending.empty()) {
        const XmlNode* node = pending.back();
        pending.pop_back();
        if (node->name.size() > text.size() || node->text.size() > text.size())
            std::abort();
        for (const auto& [name, value] : node->attributes)
            if (name.isEmpty() || name.size() + value.size() > text.size())
                std::abort();
        for (const auto& child : node->children)
            pending.push_back(child.get());
    }
    DRssChannel::walk(reader.root());
    return 0;
}
