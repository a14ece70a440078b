#pragma once

#include <QString>

class SettingsStore;

// The installation password that guards the configuration dialogs. Only an Argon2id hash string of it is
// kept in the settings store; a plain text left there by an older store is replaced by its hash as soon
// as it is read. An empty or missing value means there is no password: only an empty entry passes. A
// store that could not be read, or a hash that is cut off or damaged, means no password can be checked:
// every entry is refused until the store is mended or the key removed, never taken for "no password".
class PasswordGate
{
public:
    enum class Change
    {
        Changed,
        ConfirmMismatch,
        WrongOld,
        StoreFailed
    };

    explicit PasswordGate(SettingsStore& store);

    // Whether a password is set (never what it is); true when none can be checked.
    bool isSet();
    // Empty when a password can be checked; else why none can (every entry is then refused).
    QString uncheckable() const;
    // Logs, at start, why no password can be checked; returns that sentence (empty when all is well).
    QString reportAtStart();
    // Compares the entry with the stored password (case-sensitive); read afresh on every call.
    bool check(const QString& entry);
    // Replaces the password when the confirmation matches the new text and the old text is right.
    Change change(const QString& oldText, const QString& newText, const QString& confirm);
    // The telephone line an operator who forgot the password should call.
    QString supportLine() const;

    // An Argon2id hash string of the text; empty when hashing fails (out of memory).
    static QString hash(const QString& text);
    static bool isHash(const QString& stored);
    // A hash string as this program writes them, whole: one that libsodium can decode, with the full
    // 32-byte hash; a store cut short leaves a prefix of one, which no entry could ever match.
    static bool isWholeHash(const QString& stored);

    static const QString kSection;
    static const QString kKey;
    static const QString kSupportKey;

private:
    // Replaces a plain-text password in the store by its hash.
    void migrate(const QString& plain);

    SettingsStore& m_store;
};
