#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// One node of a parsed document: an element (name, attributes, children) or a text.
struct XmlNode {
    enum Kind { Element, Text };

    Kind kind = Element;
    QString name;  // elements
    QString text;  // text nodes
    QList<std::pair<QString, QString>> attributes;
    std::vector<std::unique_ptr<XmlNode>> children;

    XmlNode() = default;
    // Frees the subtree without recursion, so deep documents cannot exhaust the stack.
    ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    bool isElement() const { return kind == Element; }
    // The first child element with the name, compared without regard to case; null if none.
    const XmlNode* findChild(const QString& name) const;
    // The value of the first attribute with the name (without regard to case); empty if none.
    QString attribute(const QString& name) const;
    // The text of the first text child; empty when the element has none.
    QString firstText() const;
    // The text of the first child when that child is a text; empty otherwise.
    QString firstChildText() const;
};

// Reads a whole small XML document into a tree. It accepts sloppy markup: missing or unbalanced
// end tags end elements where an enclosing end tag or the end of the text is met. One document,
// no namespaces, no DTD, no validation. Deep nesting is read without recursion.
class CXMLReader {
public:
    // Builds the tree from the text (which ends at its first NUL, if any). True when a root
    // element was read; on failure the tree is empty. An earlier tree is discarded first.
    bool parse(const QString& text);

    // The root element, or null when nothing was parsed.
    const XmlNode* root() const { return m_root.get(); }
    void clear() { m_root.reset(); }

    // Replaces the character references of a text or attribute value.
    static QString replaceReferences(QStringView text);

    // The conversion of UTF-8 bytes into the text the reader takes: an initial byte-order mark
    // is skipped, the input ends at its first zero byte, and a sequence cut short by the end
    // ends the text.
    static QString fromUtf8(const QByteArray& bytes);

private:
    std::unique_ptr<XmlNode> m_root;
};
