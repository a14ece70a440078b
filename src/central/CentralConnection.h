#pragma once

#include <QString>

#include <optional>

class QSqlDatabase;

// The head office's database as a branch or a report names it: a libpq connection string
// ("host=ho.bank.example dbname=central user=branch sslmode=verify-full"), a postgresql:// URI or a bare
// service name from pg_service.conf. The password never travels in it: it lives in an owner-only file
// (~/.pgpass, or the file passfile= or PGPASSFILE names), which libpq reads itself and ignores when others
// can read it.
namespace CentralConnection {

// The keyword=value form that the driver hands to libpq, or empty with *error saying why (a password in
// the text, an unknown form). The error never repeats the text, so it is safe to log.
std::optional<QString> conninfo(const QString& text, QString* error);

// Opens a QPSQL connection of the given name on the calling thread. False with *error on failure.
bool open(QSqlDatabase& db, const QString& connectionName, const QString& conninfo, QString* error);

} // namespace CentralConnection
