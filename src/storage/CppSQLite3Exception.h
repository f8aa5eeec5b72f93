#pragma once

#include <QString>

// An error of the database client layer: a SQLite result code, or 1000 for the layer's own.
class CppSQLite3Exception {
public:
    static constexpr int kLayerError = 1000;

    CppSQLite3Exception(int code, QString message) : m_code(code), m_message(std::move(message)) {}

    int errorCode() const { return m_code; }
    const QString& errorMessage() const { return m_message; }

private:
    int m_code;
    QString m_message;
};
