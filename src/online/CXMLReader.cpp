#include "CXMLReader.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

bool isNameStart(QChar c) {
    return c.isLetter() || c == u':' || c == u'_';
}

// The value of a decimal or hexadecimal digit; -1 for anything else.
int digitValue(QChar c, bool hex) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u':' || c == u'_';
}

// Just after the next c at or after from; the end of the text when there is none.
qsizetype after(QStringView t, QChar c, qsizetype from) {
    const qsizetype i = t.indexOf(c, from);
    return i < 0 ? t.size() : i + 1;
}

// Just after the next "?>" at or after from; the end of the text when there is none.
qsizetype afterInstruction(QStringView t, qsizetype from) {
    const qsizetype i = t.indexOf(u"?>", from);
    return i < 0 ? t.size() : i + 2;
}

// Skips what cannot start a name (stopping at "<", ">" or the end), then reads the name.
QString readName(QStringView t, qsizetype& p) {
    const qsizetype n = t.size();
    while (p < n && t[p] != u'<' && t[p] != u'>' && !isNameStart(t[p]))
        ++p;
    if (p >= n || !isNameStart(t[p]))
        return {};
    const qsizetype start = p;
    while (p < n && isNameChar(t[p]))
        ++p;
    return t.sliced(start, p - start).toString();
}

struct ReadResult {
    std::unique_ptr<XmlNode> node;
    bool open = false;  // an element whose content follows
};

// Reads one node at the "<" at p: a CDATA text, an element's start tag, or nothing (comments,
// declarations, instructions, stray end tags and nameless tags).
ReadResult readNode(QStringView t, qsizetype& p) {
    const qsizetype n = t.size();
    ReadResult result;
    const QStringView rest = t.sliced(p);
    if (rest.startsWith(u"<![CDATA[", Qt::CaseInsensitive)) {
        const qsizetype start = p + 9;
        const qsizetype close = t.indexOf(u"]]", start);
        const qsizetype end = close < 0 ? n : close;
        result.node = std::make_unique<XmlNode>();
        result.node->kind = XmlNode::Text;
        result.node->text = t.sliced(start, end - start).toString();
        // Reading goes on at the ">" after "]]", which becomes part of the following text.
        p = close < 0 ? n : close + 2;
        return result;
    }
    if (rest.startsWith(u"<!") || rest.startsWith(u"</")) {
        p = after(t, u'>', p + 1);
        return result;
    }
    if (rest.startsWith(u"<?")) {
        p = afterInstruction(t, p + 2);
        return result;
    }
    ++p;
    QString name = readName(t, p);
    if (name.isEmpty()) {
        p = after(t, u'>', p);
        return result;
    }
    auto node = std::make_unique<XmlNode>();
    node->name = std::move(name);
    // The next ">" is looked up again only once reading has passed it, so a tag with many
    // attributes and no ">" is read in linear time.
    qsizetype tagEnd = -2;
    for (;;) {
        QString attr = readName(t, p);
        if (attr.isEmpty())
            break;
        const qsizetype eq = t.indexOf(u'=', p);
        if (tagEnd == -2 || (tagEnd >= 0 && tagEnd < p))
            tagEnd = t.indexOf(u'>', p);
        if (eq < 0 || (tagEnd >= 0 && eq > tagEnd))
            break;
        qsizetype quote = eq + 1;
        while (quote < n && t[quote] != u'"' && t[quote] != u'\'')
            ++quote;
        if (quote >= n) {
            p = n;
            break;
        }
        const QChar q = t[quote];
        const qsizetype start = quote + 1;
        qsizetype end = start;
        while (end < n && t[end] != q && t[end] != u'<' && t[end] != u'>')
            ++end;
        node->attributes.append(
            {std::move(attr), CXMLReader::replaceReferences(t.sliced(start, end - start))});
        p = (end < n && t[end] == q) ? end + 1 : end;
    }
    const qsizetype gt = t.indexOf(u'>', p);
    if (gt < 0) {
        p = n;
        result.open = true;
    } else {
        result.open = !(gt > 0 && t[gt - 1] == u'/');
        p = gt + 1;
    }
    result.node = std::move(node);
    return result;
}

}  // namespace

XmlNode::~XmlNode() {
    std::vector<std::unique_ptr<XmlNode>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<XmlNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children)
            pending.push_back(std::move(child));
        node->children.clear();
    }
}

const XmlNode* XmlNode::findChild(const QString& wanted) const {
    for (const auto& child : children) {
        if (child->isElement() && child->name.compare(wanted, Qt::CaseInsensitive) == 0)
            return child.get();
    }
    return nullptr;
}

QString XmlNode::attribute(const QString& wanted) const {
    for (const auto& [name, value] : attributes) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString XmlNode::firstText() const {
    for (const auto& child : children) {
        if (!child->isElement())
            return child->text;
    }
    return {};
}

QString XmlNode::firstChildText() const {
    if (children.empty() || children.front()->isElement())
        return {};
    return children.front()->text;
}

bool CXMLReader::parse(const QString& input) {
    m_root.reset();
    QStringView t(input);
    if (const qsizetype nul = t.indexOf(QChar(0)); nul >= 0)
        t = t.first(nul);
    const qsizetype n = t.size();

    qsizetype p = t.indexOf(u'<');
    if (p < 0 || !t.sliced(p).startsWith(u"<?xml", Qt::CaseInsensitive))
        return false;
    p = afterInstruction(t, p + 2);

    std::unique_ptr<XmlNode> root;
    bool rootOpen = false;
    for (;;) {
        p = t.indexOf(u'<', p);
        if (p < 0)
            return false;
        const QStringView rest = t.sliced(p);
        if (rest.startsWith(u"<!")) {
            p = after(t, u'>', p + 2);
            continue;
        }
        if (rest.startsWith(u"<?")) {
            p = afterInstruction(t, p + 2);
            continue;
        }
        ReadResult r = readNode(t, p);
        if (!r.node || !r.node->isElement())
            return false;
        root = std::move(r.node);
        rootOpen = r.open;
        break;
    }

    // The elements being read, root first; the content of the innermost is read.
    std::vector<XmlNode*> stack;
    // How many elements of each name the stack holds, so that an end tag finds out in constant
    // time whether it ends an enclosing element.
    QHash<QString, int> openNames;
    auto push = [&](XmlNode* node) {
        stack.push_back(node);
        ++openNames[node->name];
    };
    auto pop = [&] {
        const auto it = openNames.find(stack.back()->name);
        if (--*it == 0)
            openNames.erase(it);
        stack.pop_back();
    };
    if (rootOpen)
        push(root.get());
    while (!stack.empty() && p < n) {
        XmlNode* top = stack.back();
        if (t[p] != u'<') {
            qsizetype end = t.indexOf(u'<', p);
            if (end < 0)
                end = n;
            QString text = replaceReferences(t.sliced(p, end - p));
            if (!text.isEmpty()) {
                auto node = std::make_unique<XmlNode>();
                node->kind = XmlNode::Text;
                node->text = std::move(text);
                top->children.push_back(std::move(node));
            }
            p = end;
            continue;
        }
        if (t.sliced(p).startsWith(u"</")) {
            qsizetype q = p + 2;
            const QString name = readName(t, q);
            const qsizetype next = after(t, u'>', q);
            if (name == top->name) {
                pop();
                p = next;
                continue;
            }
            // An element between the root and the innermost one has the name (the innermost
            // has not, and the root does not count).
            const bool enclosing =
                openNames.value(name) - (stack.front()->name == name ? 1 : 0) > 0;
            if (enclosing)
                pop();  // the enclosing element sees the same end tag
            else
                p = next;
            continue;
        }
        ReadResult r = readNode(t, p);
        if (!r.node)
            continue;
        if (r.node->isElement()) {
            XmlNode* child = r.node.get();
            top->children.push_back(std::move(r.node));
            if (r.open)
                push(child);
        } else if (!r.node->text.isEmpty()) {
            top->children.push_back(std::move(r.node));
        }
    }
    m_root = std::move(root);
    return true;
}

QString CXMLReader::replaceReferences(QStringView t) {
    static const struct {
        QStringView name;
        char16_t c;
    } kEntities[] = {
        {u"amp", u'&'}, {u"apos", u'\''}, {u"gt", u'>'}, {u"lt", u'<'}, {u"quot", u'"'}};
    QString out;
    out.reserve(t.size());
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype amp = t.indexOf(u'&', i);
        if (amp < 0) {
            out += t.sliced(i);
            break;
        }
        out += t.sliced(i, amp - i);
        i = amp;
        char32_t value = 0;
        const QStringView rest = t.sliced(amp + 1);
        if (rest.startsWith(u'#')) {
            const bool hex = rest.size() > 1 && rest[1] == u'x';
            qsizetype d = hex ? 2 : 1;
            const qsizetype first = d;
            qint64 number = 0;
            for (; d < rest.size(); ++d) {
                const int digit = digitValue(rest[d], hex);
                if (digit < 0)
                    break;
                if (number <= 0x10FFFF)
                    number = number * (hex ? 16 : 10) + digit;
            }
            // Zero, a surrogate or a number past Unicode names no character: kept as written.
            if (d > first && number > 0 && number <= 0x10FFFF &&
                (number < 0xD800 || number > 0xDFFF))
                value = static_cast<char32_t>(number);
        } else {
            for (const auto& e : kEntities) {
                if (rest.startsWith(e.name)) {
                    value = e.c;
                    break;
                }
            }
        }
        if (value == 0) {
            // An unknown reference stays as written.
            out += u'&';
            ++i;
            continue;
        }
        out += QString::fromUcs4(&value, 1);
        const qsizetype semicolon = t.indexOf(u';', amp);
        i = semicolon < 0 ? amp + 1 : semicolon + 1;
    }
    return out;
}

QString CXMLReader::fromUtf8(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype n = bytes.size();
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        n = nul;
    qsizetype i = 0;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        i = 3;
    QString out;
    out.reserve(n - i);
    while (i < n) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            out += QChar(static_cast<char16_t>(c));
            ++i;
        } else if (c < 0xC0) {
            // A stray continuation byte: its low seven bits would be another character (0x80 a
            // zero that ends the document), so it stands as the replacement character.
            out += QChar(QChar::ReplacementCharacter);
            ++i;
        } else if (c >= 0xF0 && c < 0xF8) {
            // Four bytes: a character outside the 16-bit range, written as a surrogate pair.
            // Read as three bytes, its last byte would become a zero and cut the document.
            if (i + 3 >= n)
                break;
            const char32_t code = ((c & 0x07u) << 18) | ((b[i + 1] & 0x3Fu) << 12) |
                                  ((b[i + 2] & 0x3Fu) << 6) | (b[i + 3] & 0x3Fu);
            if (code >= 0x10000 && code <= 0x10FFFF) {
                out += QChar(QChar::highSurrogate(code));
                out += QChar(QChar::lowSurrogate(code));
            } else {
                out += QChar(QChar::ReplacementCharacter);
            }
            i += 4;
        } else if (c & 0x20) {
            if (i + 2 >= n)
                break;
            out += QChar(static_cast<char16_t>(((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) |
                                               (b[i + 2] & 0x3F)));
            i += 3;
        } else {
            if (i + 1 >= n)
                break;
            out += QChar(static_cast<char16_t>(((c & 0x1F) << 6) | (b[i + 1] & 0x3F)));
            i += 2;
        }
    }
    return out;
}
