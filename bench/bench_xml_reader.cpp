// Reading XML documents of the shapes a broken or hostile feed can take, at two sizes: the time
// per byte should stay the same as the document grows (a ratio near 1; quadratic reading shows
// as a ratio near the size ratio).
#include "online/CXMLReader.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QString document(const char* name, qsizetype bytes) {
    QString text = u"<?xml version=\"1.0\"?><rss>"_s;
    const QString name_ = QString::fromLatin1(name);
    QString unit;
    if (name_ == u"items")
        unit = u"<item><title>News &amp; more</title><link>http://x/</link></item>\n"_s;
    else if (name_ == u"unclosed")
        unit = u"<a>"_s;
    else
        unit = u" a=\"1\""_s;
    if (name_ == u"attributes")
        text += u"<r"_s;
    while (text.size() < bytes)
        text += unit;
    if (name_ == u"unclosed") {
        const qsizetype opened = text.size();
        while (text.size() < 2 * opened)
            text += u"</b>"_s;
    }
    return text;
}

double nanosPerChar(const QString& text) {
    CXMLReader reader;
    QElapsedTimer timer;
    timer.start();
    reader.parse(text);
    return static_cast<double>(timer.nsecsElapsed()) / static_cast<double>(text.size());
}

}  // namespace

int main() {
    constexpr qsizetype kSmall = 256 * 1024;
    constexpr qsizetype kLarge = 4 * 1024 * 1024;
    for (const char* shape : {"items", "unclosed", "attributes"}) {
        const double small = nanosPerChar(document(shape, kSmall));
        const double large = nanosPerChar(document(shape, kLarge));
        std::printf("xml %-10s %.1f ns/char at 256 KiB, %.1f at 4 MiB: ratio %.2f (limit <= 2)\n",
                    shape, small, large, large / small);
    }
    return 0;
}
