#pragma once

#include <QByteArray>

#include <QList>

#include <chrono>
#include <functional>
#include <vector>

// How the queue engine asks the controller link for frames and pauses. A handler never waits: it hands
// its frames and pauses over in order, and the link runs the batch ahead of the poller's next job,
// waiting for each frame's acknowledgement (or its limit) and keeping every pause.
class LinkSink
{
public:
    virtual ~LinkSink() = default;
    // Command frame to a unit (address, two-character code, data right-aligned in nine characters).
    virtual void SendCommand(quint8 address, const QByteArray& code, const QByteArray& text) = 0;
    // Direct text frame ("5A") to a unit, e.g. a counter display.
    virtual void SendDirectText(quint8 address, const QByteArray& text) = 0;
    // Board text frame to the LED board at boardAddress (hexadecimal text, padded to four).
    virtual void SendBoardText(const QByteArray& boardAddress, const QByteArray& code,
                               const QByteArray& text) = 0;
    virtual void WaitSeconds(std::chrono::milliseconds pause) = 0;
    // Batches queued or under way with a frame for this unit: a printer's tickets not yet printed.
    virtual int batchesWaitingFor(quint8 /*address*/) const { return 0; }

    // What queue hands over (frames and pauses, in this batch) is one piece of work, a ticket say: done
    // runs once, after the last of its frames has finished, with how many frames there were and how many
    // were acknowledged. Frames the link drops (the port went away) count as unacknowledged. This plain
    // form, which waits for nothing, reports at once.
    virtual void SendTracked(const std::function<void()>& queue,
                             std::function<void(int frames, int acked)> done)
    {
        queue();
        if (done)
            done(0, 0);
    }

    // A long print for one unit (a report of hundreds of pieces): command frames with a pause after each.
    // It goes out a few frames at a time, taking turns with the poller and the other units, and batches
    // for the same unit wait behind it, so neither it nor a ticket is split. progress runs after each
    // frame, and with ended set once all went out or the job was dropped.
    struct PrintJob
    {
        quint8 address = 0;
        QByteArray code;
        QList<QByteArray> texts;
        std::chrono::milliseconds gap{0};
        std::function<void(int sent, int total, int acknowledged, bool ended)> progress;
        // The frames of each whole part (a table's printout), in order. Between two parts the unit's
        // other batches (a ticket) may go; without parts they wait behind the whole job.
        QList<int> parts;
    };
    // False when another print job is still under way. This plain form hands every frame over at once.
    virtual bool SendPrintJob(PrintJob job)
    {
        for (const QByteArray& text : job.texts) {
            SendCommand(job.address, job.code, text);
            WaitSeconds(job.gap);
        }
        const int n = int(job.texts.size());
        if (job.progress)
            job.progress(n, n, n, true);
        return true;
    }
};

// Records what a handler asked for, for tests.
class RecordingLinkSink : public LinkSink
{
public:
    struct Job
    {
        enum class Kind
        {
            Command,
            DirectText,
            BoardText,
            Pause
        } kind;
        quint8 address = 0;
        QByteArray boardAddress;
        QByteArray code;
        QByteArray text;
        std::chrono::milliseconds pause{0};
    };
    void SendCommand(quint8 address, const QByteArray& code, const QByteArray& text) override
    {
        jobs.push_back({Job::Kind::Command, address, {}, code, text, {}});
    }
    void SendDirectText(quint8 address, const QByteArray& text) override
    {
        jobs.push_back({Job::Kind::DirectText, address, {}, {}, text, {}});
    }
    void SendBoardText(const QByteArray& boardAddress, const QByteArray& code,
                       const QByteArray& text) override
    {
        jobs.push_back({Job::Kind::BoardText, 0, boardAddress, code, text, {}});
    }
    void WaitSeconds(std::chrono::milliseconds pause) override
    {
        jobs.push_back({Job::Kind::Pause, 0, {}, {}, {}, pause});
    }
    std::vector<Job> jobs;
};
