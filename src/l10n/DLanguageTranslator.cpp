/*
 * Reads translation files of UTF-16 little-endian text and looks texts up in them. parse turns the
 * bytes into code units and then walks them line by line: a line opening with a quote holds a
 * quoted source and its quoted translation, a line opening with $ may set the file's standard or
 * local name, and any other line is skipped. load reads a file through parse and keeps its pairs
 * and names. translate returns a text unchanged when nothing is loaded or the text has no entry.
 */
#include "DLanguageTranslator.h"

#include "base/DPaths.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kQuote = u'"';
constexpr char16_t kBackslash = u'\\';

bool isLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// The 16-bit code units of the file, without the byte-order mark; an odd last byte is dropped.
std::u16string codeUnits(const QByteArray& bytes) {
    // Bytes are paired low byte first: FF FE 41 00 62 00 skips the mark and gives the units 0x0041
    // and 0x0062, and five bytes without a mark give two units.
    const qsizetype size = qMin(bytes.size(), DLanguageTranslator::kMaxFileSize);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype start = 0;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        start = 2;
    std::u16string units;
    units.reserve(static_cast<size_t>((size - start) / 2));
    for (qsizetype i = start; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return units;
}

// The next quote at or after from that is not directly preceded by a backslash; npos when none.
size_t closingQuote(const std::u16string& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i) {
        if (s[i] == kQuote && (i == 0 || s[i - 1] != kBackslash))
            return i;
    }
    return std::u16string::npos;
}

// A backslash is dropped unless the raw character before it is a backslash too.
QString unescape(const std::u16string& s, size_t begin, size_t end) {
    QString out;
    out.reserve(static_cast<qsizetype>(end - begin));
    for (size_t i = begin; i < end; ++i) {
        // A backslash before a quote leaves a plain quote, so a\"b yields a"b, and a doubled
        // backslash a\\b yields a\b.
        if (s[i] == kBackslash && !(i > begin && s[i - 1] == kBackslash))
            continue;
        out.append(QChar(s[i]));
    }
    return out;
}

// The quoted text that starts at the next quote at or after from; sets end past its closing
// quote. Empty optional when a quote is missing.
std::optional<QString> quotedFrom(const std::u16string& s, size_t from, size_t& end) {
    const size_t open = s.find(kQuote, from);
    if (open == std::u16string::npos)
        return std::nullopt;
    const size_t close = closingQuote(s, open + 1);
    if (close == std::u16string::npos)
        return std::nullopt;
    end = close + 1;
    return unescape(s, open + 1, close);
}

}  // namespace

LanguageFile DLanguageTranslator::parse(const QByteArray& bytes, bool readPairs) {
    LanguageFile file;
    const std::u16string s = codeUnits(bytes);
    size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && isLineBreak(s[pos]))
            ++pos;
        if (pos >= s.size())
            break;
        const size_t lineStart = pos;
        // Where the work on this line stopped; a scan for a missing quote may run past the line.
        size_t scanned = lineStart;
        // Pairs are only read when readPairs is set, so a header-only parse passes over quoted
        // lines like any other line.
        if (s[lineStart] == kQuote && readPairs) {
            const size_t sourceEnd = closingQuote(s, lineStart + 1);
            if (sourceEnd != std::u16string::npos) {
                size_t end = sourceEnd + 1;
                // The translation is the next quoted text after the source, found even when it
                // starts on a later line; a line such as "Open" "Öffnen" yields one pair.
                const std::optional<QString> translation = quotedFrom(s, sourceEnd + 1, end);
                scanned = end;
                const QString source = unescape(s, lineStart + 1, sourceEnd);
                // A pair with an empty side is dropped, and a later line with the same source
                // replaces the earlier translation in the map.
                if (translation && !source.isEmpty() && !translation->isEmpty())
                    file.pairs.insert(source, *translation);
                // A missing quote sets scanned to the end, so parsing stops and no later line is
                // read.
                if (!translation)
                    scanned = s.size();
            } else {
                scanned = s.size();
            }
        } else if (s[lineStart] == u'$') {
            // The key runs until a space, equals sign, tab or line break and is compared ignoring
            // case, so $LangName = "Deutsch" sets the standard name to Deutsch.
            size_t keyEnd = lineStart + 1;
            while (keyEnd < s.size() && s[keyEnd] != u' ' && s[keyEnd] != u'=' &&
                   s[keyEnd] != u'\t' && !isLineBreak(s[keyEnd]))
                ++keyEnd;
            const QString key = QString::fromUtf16(s.data() + lineStart + 1,
                                                   static_cast<qsizetype>(keyEnd - lineStart - 1));
            const bool standard = key.compare(u"langname"_s, Qt::CaseInsensitive) == 0;
            const bool local = key.compare(u"langname_loc"_s, Qt::CaseInsensitive) == 0;
            if (standard || local) {
                size_t end = keyEnd;
                const std::optional<QString> name = quotedFrom(s, keyEnd, end);
                scanned = name ? end : s.size();
                if (name && standard) {
                    file.standardName = *name;
                    file.hasStandardName = true;
                } else if (name) {
                    file.localName = *name;
                    file.hasLocalName = true;
                }
            }
        }
        // Resumes after whatever was consumed, which may lie on a later line, then skips to the
        // end of that line so text after a closing quote is ignored.
        pos = qMax(scanned, lineStart);
        while (pos < s.size() && !isLineBreak(s[pos]))
            ++pos;
    }
    return file;
}

DLanguageTranslator::DLanguageTranslator(bool readPairs) : m_readPairs(readPairs) {}

bool DLanguageTranslator::load(const QString& path) {
    // The dictionary and file name are reset before any check, so a failed load leaves translate
    // returning texts unchanged. The two language names keep their values from an earlier file
    // unless the new one sets them.
    m_dictionary.clear();
    m_loaded = false;
    m_fileName = path;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(kMaxFileSize);
    LanguageFile parsed = parse(bytes, m_readPairs);
    m_dictionary = std::move(parsed.pairs);
    if (parsed.hasStandardName)
        m_standardName = parsed.standardName;
    if (parsed.hasLocalName)
        m_localName = parsed.localName;
    m_loaded = true;
    return true;
}

QString DLanguageTranslator::translate(const QString& text) const {
    if (!m_loaded)
        return text;
    return m_dictionary.value(text, text);
}

QString DLanguageTranslator::languagesFolder() const {
    return m_languagesPath.isEmpty() ? defaultLanguagesFolder() : m_languagesPath;
}

QString DLanguageTranslator::defaultLanguagesFolder() {
    // The installed folder is preferred when it exists as a directory; otherwise the build-time
    // path ORVANDEL_SOURCE_LANGUAGES is returned without a check.
    const QString shipped = DPaths::programDataDir() + u"/languages"_s;
    if (QFileInfo(shipped).isDir())
        return shipped;
    // A build outside the source tree still finds the source tree's files.
    return QStringLiteral(ORVANDEL_SOURCE_LANGUAGES);
}
