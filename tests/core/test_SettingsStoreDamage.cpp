// A settings store that is damaged or not a file at all: never waited on, never written over, and never
// taken for "no password".
#include "core/PasswordGate.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// True only when the file opens and every byte is written, so a short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What is at the path, as far as a test can tell without opening a FIFO.
QByteArray snapshot(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return "<dir>";
    struct stat st = {};
    // lstat tells a FIFO apart without opening it, because opening a FIFO for reading waits until
    // a writer appears.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode))
        return "<fifo>";
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QString storePath()
{
    // The path comes from XDG_CONFIG_HOME alone, so each test run can point the store into a
    // directory of its own.
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VARNETT/QuvelCall.conf");
}

void removeStore()
{
    const QString path = storePath();
    // Owner read and write are given back first, which undoes the mode 000 the no-permission row
    // leaves behind.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// A hash in the complete form that PasswordGate::isWholeHash accepts; the cut-off test below
// shortens it to build damaged stores.
const char kWholeHash[] = "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
                          "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY";
} // namespace

TEST(SettingsStoreDamage, ADamagedStoreIsReportedKeptAsItIsAndOpensNothing)
{
    // New random bytes on each run, so the garbage row does not depend on one fixed pattern.
    QByteArray garbage;
    for (int i = 0; i < 3000; ++i)
        garbage += char(QRandomGenerator::global()->bounded(256));
    const QByteArray store = "[STARTUP]\nCOMPORT=3\n[Password]\nNow=\n";
    const struct
    {
        const char* damage;
        std::function<bool(const QString&)> make;
    } rows[] = {
        {"0 bytes", [](const QString& p) { return writeFile(p, {}); }},
        {"garbage", [&](const QString& p) { return writeFile(p, "\n\x01\x02 no equals sign\n" + garbage); }},
        {"oversized",
         [&](const QString& p) {
             // The keys are intact, but a comment line of kMaxBytes characters makes the whole
             // file larger than kMaxBytes.
             return writeFile(p, store + "; " + QByteArray(QtSettingsStore::kMaxBytes, 'x') + "\n");
         }},
        {"a directory", [](const QString& p) { return QDir().mkpath(p); }},
        {"a FIFO", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"no permission",
         [&](const QString& p) { return writeFile(p, store) && QFile::setPermissions(p, {}); }},
    };
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.damage);
        removeStore();
        ASSERT_TRUE(row.make(storePath()));
        // Root can read a mode-000 file, so that row would not be damaged at all and is skipped.
        if (QByteArray(row.damage) == "no permission" && ::geteuid() == 0) {
            removeStore();
            continue; // root reads a file of mode 000 all the same
        }
        // Taken before the store and the gate exist, and compared only after both are destroyed,
        // so a write made at destruction is caught as well.
        const QByteArray before = snapshot(storePath());
        {
            QtSettingsStore s;
            EXPECT_FALSE(s.readProblem().isEmpty());
            EXPECT_EQ(s.value(QStringLiteral("STARTUP"), QStringLiteral("COMPORT"), QStringLiteral("1")),
                      QStringLiteral("1"));
            // Setting a value still works in memory for this run, but sync must report failure
            // rather than write over the damaged store.
            s.setValue(QStringLiteral("STARTUP"), QStringLiteral("COMPORT"), QStringLiteral("5"));
            EXPECT_EQ(s.value(QStringLiteral("STARTUP"), QStringLiteral("COMPORT"), QString()),
                      QStringLiteral("5"))
                << "values set hold for the run";
            EXPECT_FALSE(s.sync());

            PasswordGate gate(s);
            // A store that cannot be read is counted as having a password, so it never opens as if
            // none were set.
            EXPECT_TRUE(gate.isSet());
            EXPECT_FALSE(gate.uncheckable().isEmpty());
            EXPECT_FALSE(gate.reportAtStart().isEmpty());
            EXPECT_FALSE(gate.check(QString())) << "never the empty password";
            EXPECT_EQ(gate.change(QString(), QStringLiteral("new"), QStringLiteral("new")),
                      PasswordGate::Change::WrongOld);
        }
        EXPECT_EQ(snapshot(storePath()), before) << "the store is kept as it was";
    }
    removeStore();
}

TEST(SettingsStoreDamage, AGoodStoreStillReadsAndWrites)
{
    removeStore();
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    ASSERT_TRUE(writeFile(storePath(), "[STARTUP]\nCOMPORT=3\n"));
    {
        QtSettingsStore s;
        EXPECT_TRUE(s.readProblem().isEmpty());
        EXPECT_EQ(s.value(QStringLiteral("STARTUP"), QStringLiteral("COMPORT"), QString()),
                  QStringLiteral("3"));
        s.setValue(QStringLiteral("STARTUP"), QStringLiteral("PORTSPEED"), QStringLiteral("4"));
        EXPECT_TRUE(s.sync());
        EXPECT_TRUE(PasswordGate(s).uncheckable().isEmpty());
        // With no password key in a readable store, the empty password is the one that passes.
        EXPECT_TRUE(PasswordGate(s).check(QString()));
    }
    EXPECT_TRUE(snapshot(storePath()).contains("PORTSPEED=4"));
    removeStore();
}

// A store cut short keeps the start of the hash: no entry could ever match it, and it must not read as a
// plain-text password or as none.
TEST(SettingsStoreDamage, ACutOffHashLetsNoPasswordBeCheckedAndIsSaidAtStart)
{
    const QString whole = QLatin1String(kWholeHash);
    ASSERT_TRUE(PasswordGate::isWholeHash(whole));
    ASSERT_TRUE(PasswordGate::isWholeHash(PasswordGate::hash(QStringLiteral("pw"))));
    // Every shortened form of the hash, down to "$arg", plus one whose last field holds characters
    // that cannot belong to a hash.
    for (const QString& stored :
         {whole.left(whole.size() - 1), whole.left(40), whole.left(12), QStringLiteral("$argon2"),
          QStringLiteral("$arg"), QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$!!!")}) {
        SCOPED_TRACE(stored.toStdString());
        MemorySettingsStore store;
        store.setValue(PasswordGate::kSection, PasswordGate::kKey, stored);
        PasswordGate gate(store);
        EXPECT_TRUE(gate.isSet());
        EXPECT_TRUE(gate.reportAtStart().contains(QLatin1String("damaged")));
        EXPECT_FALSE(gate.check(QString()));
        // The damaged text itself is not accepted as a password either.
        EXPECT_FALSE(gate.check(stored));
        EXPECT_EQ(store.value(PasswordGate::kSection, PasswordGate::kKey, QString()), stored)
            << "kept as it is, never hashed as if it were a plain text";
    }
    // A plain-text password that merely starts with a dollar sign is still one.
    MemorySettingsStore plain;
    // It does not begin like a hash, so it is taken as a plain-text password and can be checked.
    plain.setValue(PasswordGate::kSection, PasswordGate::kKey, QStringLiteral("$ecret"));
    EXPECT_TRUE(PasswordGate(plain).uncheckable().isEmpty());
    EXPECT_TRUE(PasswordGate(plain).check(QStringLiteral("$ecret")));
}
