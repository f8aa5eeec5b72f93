/*
 * Takes options and words out of a command's argument list one call at a time, so whatever the
 * command never asks for stays behind for finish() to report. Option scans stop at "--", and only
 * the first recorded error is kept.
 */
#include "CliArgs.h"

using namespace Qt::StringLiterals;

CliArgs::CliArgs(QStringList arguments) : m_args(std::move(arguments)) {}

void CliArgs::setError(const QString& error) {
    if (m_error.isEmpty())
        m_error = error;
}

QStringList CliArgs::takeOptionAll(const QString& name) {
    QStringList values;
    const QString withValue = name + u'=';
    for (qsizetype i = 0; i < m_args.size();) {
        const QString& arg = m_args.at(i);
        if (arg == u"--"_s)
            break;
        // A name that ends the list records an error and is still removed, so finish() does not
        // also call it unknown; otherwise the next word is taken as the value even when it starts
        // with "--".
        if (arg == name) {
            if (i + 1 >= m_args.size()) {
                setError(u"option %1 needs a value"_s.arg(name));
                m_args.removeAt(i);
                continue;
            }
            values << m_args.at(i + 1);
            m_args.remove(i, 2);
            continue;
        }
        if (arg.startsWith(withValue)) {
            // For ["--zone","a","--zone=b"] the values are "a" then "b", and both forms are
            // removed.
            values << arg.mid(withValue.size());
            m_args.removeAt(i);
            continue;
        }
        ++i;
    }
    return values;
}

std::optional<QString> CliArgs::takeOption(const QString& name) {
    const QStringList values = takeOptionAll(name);
    if (values.isEmpty())
        return std::nullopt;
    return values.last();
}

bool CliArgs::takeFlag(const QString& name) {
    bool found = false;
    for (qsizetype i = 0; i < m_args.size();) {
        if (m_args.at(i) == u"--"_s)
            break;
        if (m_args.at(i) == name) {
            found = true;
            m_args.removeAt(i);
            continue;
        }
        // "--wait=1" records an error rather than counting as the flag.
        if (m_args.at(i).startsWith(name + u'=')) {
            setError(u"option %1 takes no value"_s.arg(name));
            m_args.removeAt(i);
            continue;
        }
        ++i;
    }
    return found;
}

std::optional<QString> CliArgs::takePositional() {
    for (qsizetype i = 0; i < m_args.size(); ++i) {
        const QString& arg = m_args.at(i);
        // Once "--" is reached, only the word right after it is taken, and "--" itself stays for
        // finish() to drop. Before it, option-like words are skipped: with ["--x","foo"] this
        // returns "foo", and "--x" is left to be reported as unknown.
        if (arg == u"--"_s) {
            if (i + 1 < m_args.size())
                return m_args.takeAt(i + 1);
            return std::nullopt;
        }
        // "-" alone is a word (standard input), as is a negative number.
        if (arg.startsWith(u"--"_s) && arg.size() > 2)
            continue;
        return m_args.takeAt(i);
    }
    return std::nullopt;
}

QStringList CliArgs::takeRest() {
    QStringList rest;
    while (auto word = takePositional())
        rest << *word;
    return rest;
}

bool CliArgs::finish() {
    if (!m_error.isEmpty())
        return false;
    m_args.removeAll(u"--"_s);
    if (m_args.isEmpty())
        return true;
    const QString& first = m_args.first();
    setError(first.startsWith(u"--"_s) ? u"unknown option %1"_s.arg(first)
                                       : u"unexpected argument \"%1\""_s.arg(first));
    return false;
}
