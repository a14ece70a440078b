#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Keeps one file written on a thread of its own, so that the fsync of a save never holds up the hall's
// thread. The caller hands over how to make the file's whole content (a copy of its state, made into
// bytes on the writer's thread); each save replaces the whole file atomically (AtomicFile::write). Only
// the newest content matters, so a save handed over while an older one still waits takes its place.
// The destructor writes what waits before it returns: a save at the program's end is on disk when the
// program ends.
class AsyncFileWriter
{
public:
    using Content = std::function<QByteArray()>;
    // Called on the writer's thread after each write: error is empty when the file was written.
    using Written = std::function<void(const QString& error)>;

    AsyncFileWriter(QString path, Written written = {});
    ~AsyncFileWriter();
    AsyncFileWriter(const AsyncFileWriter&) = delete;
    AsyncFileWriter& operator=(const AsyncFileWriter&) = delete;

    // Hands over the next content of the file and returns at once.
    void write(Content content);
    // Waits until everything handed over before the call is written or failed, or the time is up; true
    // when it is written.
    bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    const QString& path() const { return m_path; }

private:
    struct Impl;
    const QString m_path;
    std::unique_ptr<Impl> d;
};
