/*
 * Tests PasswordGate over a settings store. With no stored value, only an empty entry passes.
 * change() stores an argon2id hash and reports Changed, ConfirmMismatch, WrongOld or StoreFailed,
 * and an empty new password removes the stored one. A plain-text value left by an older store
 * still works and is replaced by its hash the first time it is read. A store whose sync fails
 * keeps the old password, and the last test runs the same rules against the real file-backed
 * QtSettingsStore.
 */
#include "core/PasswordGate.h"
#include "platform/SettingsStore.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
QString stored(const MemorySettingsStore& s)
{
    // Returns the raw text under the gate's section and key, or an empty string when there is
    // none.
    return s.value(PasswordGate::kSection, PasswordGate::kKey, QString());
}

// True when any value of the store holds the text.
bool storeHolds(const MemorySettingsStore& s, const QString& text)
{
    // Every value is scanned, so the password would be found even if it were stored under another
    // key.
    for (const auto& [key, value] : s.values)
        if (value.contains(text))
            return true;
    return false;
}
} // namespace

TEST(PasswordGate, NoPasswordLetsOnlyAnEmptyEntryPass)
{
    MemorySettingsStore store;
    PasswordGate gate(store);
    EXPECT_FALSE(gate.isSet());
    EXPECT_TRUE(gate.check(QString()));
    EXPECT_FALSE(gate.check(QStringLiteral("x")));
    // Checking with no password set writes nothing to the store.
    EXPECT_FALSE(store.contains(PasswordGate::kSection, PasswordGate::kKey));
}

TEST(PasswordGate, ChangeStoresAHashAndOnlyTheExactTextPasses)
{
    MemorySettingsStore store;
    PasswordGate gate(store);
    // The password contains a non-ASCII letter. The wrong entries below differ from it only in
    // case, in the accent, by being empty or by a trailing space.
    const QString pw = QStringLiteral("Qu\u1EA7y-7");
    ASSERT_EQ(gate.change(QString(), pw, pw), PasswordGate::Change::Changed);
    EXPECT_TRUE(stored(store).startsWith(QLatin1String("$argon2id$")));
    EXPECT_FALSE(storeHolds(store, pw));
    EXPECT_TRUE(gate.isSet());
    EXPECT_TRUE(gate.check(pw));
    for (const QString& wrong :
         {QStringLiteral("qu\u1EA7y-7"), QStringLiteral("Quay-7"), QString(), pw + QLatin1Char(' ')})
        EXPECT_FALSE(gate.check(wrong)) << wrong.toStdString();
}

TEST(PasswordGate, RefusedChangesLeaveTheStoreAsItWas)
{
    MemorySettingsStore store;
    PasswordGate gate(store);
    ASSERT_EQ(gate.change(QString(), QStringLiteral("old"), QStringLiteral("old")),
              PasswordGate::Change::Changed);
    const QString before = stored(store);
    // The old password is right, but the confirmation differs in case, so it is refused before
    // WrongOld is tested with a matching confirmation.
    EXPECT_EQ(gate.change(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("New")),
              PasswordGate::Change::ConfirmMismatch);
    EXPECT_EQ(gate.change(QStringLiteral("OLD"), QStringLiteral("new"), QStringLiteral("new")),
              PasswordGate::Change::WrongOld);
    EXPECT_EQ(stored(store), before);
    EXPECT_TRUE(gate.check(QStringLiteral("old")));
}

TEST(PasswordGate, AnEmptyNewPasswordRemovesIt)
{
    MemorySettingsStore store;
    PasswordGate gate(store);
    ASSERT_EQ(gate.change(QString(), QStringLiteral("abc"), QStringLiteral("abc")),
              PasswordGate::Change::Changed);
    // Once removed, the empty entry passes again and the old text no longer does.
    ASSERT_EQ(gate.change(QStringLiteral("abc"), QString(), QString()), PasswordGate::Change::Changed);
    EXPECT_FALSE(gate.isSet());
    EXPECT_TRUE(gate.check(QString()));
    EXPECT_FALSE(gate.check(QStringLiteral("abc")));
}

// A store written before the password was hashed holds it as plain text: it is still the password, and
// the first read replaces it by its hash, whether the entry was right or not.
TEST(PasswordGate, PlainTextFromAnOlderStoreIsHashedAtTheFirstCheck)
{
    struct Case
    {
        const char* entry;
        bool passes;
    };
    // The first check hashes the plain value whether the entry passes or not, and afterwards
    // "1234" is still the password.
    for (const Case c : {Case{"1234", true}, Case{"4321", false}, Case{"", false}}) {
        MemorySettingsStore store;
        store.setValue(PasswordGate::kSection, PasswordGate::kKey, QStringLiteral("1234"));
        PasswordGate gate(store);
        EXPECT_EQ(gate.check(QLatin1String(c.entry)), c.passes) << c.entry;
        EXPECT_TRUE(PasswordGate::isHash(stored(store))) << c.entry;
        EXPECT_FALSE(storeHolds(store, QStringLiteral("1234")));
        EXPECT_TRUE(gate.check(QStringLiteral("1234")));
        EXPECT_FALSE(gate.check(QStringLiteral("4321")));
    }
}

TEST(PasswordGate, MaintenanceQuestionAlsoHashesAPlainText)
{
    MemorySettingsStore store;
    store.setValue(PasswordGate::kSection, PasswordGate::kKey, QStringLiteral("open sesame"));
    PasswordGate gate(store);
    // isSet() alone replaces the plain text by its hash, before any check().
    EXPECT_TRUE(gate.isSet());
    EXPECT_FALSE(storeHolds(store, QStringLiteral("open sesame")));
    EXPECT_TRUE(gate.check(QStringLiteral("open sesame")));
}

TEST(PasswordGate, ACorruptHashLetsNothingPass)
{
    MemorySettingsStore store;
    // The value looks like a hash but cannot be parsed. It is not taken as plain text, so neither
    // the empty entry nor the stored text itself passes.
    store.setValue(PasswordGate::kSection, PasswordGate::kKey, QStringLiteral("$argon2id$v=19$garbage"));
    PasswordGate gate(store);
    EXPECT_FALSE(gate.check(QString()));
    EXPECT_FALSE(gate.check(QStringLiteral("$argon2id$v=19$garbage")));
}

// A settings file that cannot be written: the change is refused and the old password still holds, now
// as after a restart; a plain-text password still lets its owner in.
TEST(PasswordGate, AStoreThatCannotBeWrittenKeepsTheOldPassword)
{
    MemorySettingsStore store;
    const QString old = QStringLiteral("old-1");
    ASSERT_EQ(PasswordGate(store).change(QString(), old, old), PasswordGate::Change::Changed);
    const QString before = stored(store);
    // From here on, every write to the store fails. The new gate reads the hash written before.
    store.syncFails = true;
    PasswordGate gate(store);
    const QString next = QStringLiteral("new-2");
    EXPECT_EQ(gate.change(old, next, next), PasswordGate::Change::StoreFailed);
    EXPECT_EQ(stored(store), before);
    // The refused change leaves this gate where a restart would leave it: the old password passes
    // and the new one does not.
    EXPECT_TRUE(gate.check(old));
    EXPECT_FALSE(gate.check(next));

    MemorySettingsStore plain;
    plain.setValue(PasswordGate::kSection, PasswordGate::kKey, old);
    plain.syncFails = true;
    EXPECT_TRUE(PasswordGate(plain).check(old));
    // The hash cannot be saved, yet the plain-text password passes on each new gate.
    EXPECT_TRUE(PasswordGate(plain).check(old));
}

// The hash holds commas and dollar signs; it must come back from the real store as the same text, and the
// file on disk must not hold the password.
TEST(PasswordGate, TheRealStoreKeepsTheHashAndNeverThePassword)
{
    // Commas, semicolons and equals signs are characters a settings file format may treat
    // specially.
    const QString pw = QStringLiteral("comma,semi;eq=");
    QString fileName;
    {
        QtSettingsStore store;
        fileName = store.fileName();
        // The test stops unless the store's file lies under XDG_CONFIG_HOME.
        ASSERT_TRUE(fileName.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << fileName.toStdString();
        store.setValue(PasswordGate::kSection, PasswordGate::kKey, pw); // as an older store left it
        store.sync();
        PasswordGate gate(store);
        EXPECT_TRUE(gate.check(pw));
        // This sync writes the hash that check() put in place of the plain text.
        store.sync();
    }
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("$argon2id$")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("comma,semi")) << bytes.constData();

    // A fresh store reads the file again. The hash must come back intact, so the full password
    // passes and the fragment "comma" does not.
    QtSettingsStore again;
    PasswordGate gate(again);
    EXPECT_TRUE(gate.check(pw));
    EXPECT_FALSE(gate.check(QStringLiteral("comma")));
}
