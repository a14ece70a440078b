#pragma once

#include <QByteArray>
#include <QString>

// The token that opens the dashboard, the events and the service levels to the branch's network: 32
// random bytes as 64 hex digits, kept in the data directory readable by its owner only. It is made at the
// first start that needs it and replaced only when renewed; it is never written to the log.
namespace WebToken {
constexpr const char* kFileName = "web.token";

// The token in the directory, made (owner-only) when there is none or it does not read as one; empty
// with *error set when it can be neither read nor written.
QByteArray ensure(const QString& dataDir, QString* error = nullptr);
// A new token replaces the old one, which stops working at once for a server that reads it again.
QByteArray renew(const QString& dataDir, QString* error = nullptr);
// Compares in time that does not depend on where the two differ.
bool matches(const QByteArray& expected, const QByteArray& given);
} // namespace WebToken
