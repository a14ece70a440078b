#pragma once

#include "boardtext/RichText.h"

#include <QString>

// The five running messages, each in its own rich-text file "rtfText0" to "rtfText4".
namespace MessageFiles {
constexpr int kCount = 5;

enum class Loaded
{
    Missing,   // no file yet: an empty message
    Read,      // the file's message
    Unreadable // a file that is there but could not be read: it must not be overwritten unasked
};

QString fileName(int index);
Loaded load(const QString& path, RichText& doc, QString* error = nullptr);
// Replaces the file whole or leaves it as it was; false with the reason.
bool save(const QString& path, const RichText& doc, QString* error = nullptr);
} // namespace MessageFiles
