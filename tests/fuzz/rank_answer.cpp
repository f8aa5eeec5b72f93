// A rank service's answer. The first byte says which rank stages are already done, so every
// service's reader is reached; the rest is the answer.
#include "lookup/DRankParser.h"
#include "storage/TaskItem.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const quint32 planned = CHECK_GOOGLE | CHECK_ALEXA | CHECK_ALTAVISTA | CHECK_ALLTHEWEB;
    const quint32 doneBits[] = {DONE_GOOGLE, DONE_ALEXA, DONE_ALTAVISTA, DONE_ALLTHEWEB};
    quint32 flags = planned;
    for (int i = 0; i < 4; ++i)
        if (data[0] & (1u << i))
            flags |= doneBits[i];
    const QByteArray answer(reinterpret_cast<const char*>(data + 1),
                            static_cast<qsizetype>(size - 1));
    TaskItem item;
    item.check_flags = flags;
    const int set = DRankParser::Parse(item, answer);
    // A rank is set exactly when a stage was pending.
    if ((set == 1) != ((data[0] & 0xF) != 0xF) || (set == 0 && item.hasResults()))
        std::abort();
    DRankParser::LeadingNumber(answer);
    return 0;
}
