#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The data directory of the demo hall: where it lives, and the settings it starts with, so that a
// newcomer sees customers routed, tickets printed and numbers called without configuring anything.
namespace DemoData {

// Beside the program when a directory can be made there (a build tree), else in the user's data
// directory.
QString defaultDir(const QString& programDir);

// Writes the demo's service groups (key 1 to counters 1 and 2, key 2 to counters 3 and 4), working
// hours open all day and a ticket title with four lines, each only where its file is missing, so the
// operator's changes in a later run are kept. Returns the files written; error is set on a failure.
QStringList prepare(const QString& dir, QString* error = nullptr);

} // namespace DemoData

// The settings a new branch starts with, so that an installed service issues tickets on its first
// morning: open Monday to Saturday 07:30 to 17:00 without a break, both keys served by all four
// counters, and a ticket title that names the branch.
namespace NewBranch {

struct File
{
    const char* name;
    QByteArray bytes;
};
QList<File> defaults();

// Writes each default whose file is missing; a file that exists is never replaced. Returns the files
// written; error is set on a failure (the files before it stay written).
QStringList install(const QString& dir, QString* error = nullptr);

// The settings files in dir that still hold exactly the defaults: the ones nobody has set up yet.
QStringList inUse(const QString& dir);

} // namespace NewBranch
