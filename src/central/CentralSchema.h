#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QSqlDatabase;

// The head office's schema in PostgreSQL (schema "central"), made and brought up to date by the
// program: numbered migrations, each run whole in one transaction and recorded in central.migrations.
namespace CentralSchema {

struct Migration
{
    int version;
    const char* description;
    QStringList statements;
};

const std::vector<Migration>& migrations();
int latestVersion();

// The version the database holds (0: none yet), or -1 with *error.
int version(QSqlDatabase& db, QString* error);

// Runs the migrations the database lacks. A connection whose role may not change the schema (the
// branches' and the reports' roles) succeeds only when nothing is missing. Several programs may call it
// at once: one migrates, the others wait for it and find nothing left to do.
bool migrate(QSqlDatabase& db, QString* error);

} // namespace CentralSchema
