#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The arguments of one command, taken apart by the command as it needs them: options first
// ("--name VALUE", "--name=VALUE" or a bare "--flag"), then the positional words in order.
// Whatever is left over when the command is done is a usage error (finish()).
class CliArgs {
public:
    explicit CliArgs(QStringList arguments);

    // The value of the last "--name VALUE" or "--name=VALUE"; empty when not given. A name
    // given without its value records an error.
    std::optional<QString> takeOption(const QString& name);
    // Every value of a repeatable option, in the order given.
    QStringList takeOptionAll(const QString& name);
    // True when "--name" was given (as a word of its own).
    bool takeFlag(const QString& name);
    // The next positional word, or empty when there is none.
    std::optional<QString> takePositional();
    // The positional words that are left, in order (all of them are taken).
    QStringList takeRest();

    // True when nothing is left and no error was recorded; otherwise error() says what is wrong.
    bool finish();
    const QString& error() const { return m_error; }
    bool hasError() const { return !m_error.isEmpty(); }
    void setError(const QString& error);

private:
    QStringList m_args;
    QString m_error;
};
