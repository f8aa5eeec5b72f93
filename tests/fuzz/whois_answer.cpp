// A WHOIS server's answer, as received, read into an item.
#include "lookup/DWhoisParser.h"
#include "storage/TaskItem.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TaskItem item;
    item.domain_name = "example.com";
    DWhoisParser::Parse(answer, item);
    // The answer is kept whole and the verdict is one of the two the list shows.
    if (item.results().raw_data != answer || (item.is_registered != 0 && item.is_registered != 1))
        std::abort();
    DWhoisParser::IsDoubtful(answer);
    return 0;
}
