#pragma once

#include "platform/DataDir.h"

#include <QImage>
#include <QString>

#include <vector>

// The system printer for printing the image of a window. Where no printer is installed the image goes
// into a PDF in the data directory's "printouts" folder, and the result names it.
class SystemPrinter
{
public:
    struct Result
    {
        bool ok = false;
        QString pdfPath; // set when the image went to a PDF instead of a printer
        QString error;
    };
    virtual ~SystemPrinter() = default;
    virtual Result printImage(const QImage& image, const QString& jobName) = 0;
};

class QtSystemPrinter : public SystemPrinter
{
public:
    explicit QtSystemPrinter(DataDir dir) : m_dir(std::move(dir)) {}
    Result printImage(const QImage& image, const QString& jobName) override;
    // Writes the image onto one A4 page of a PDF, scaled to fit.
    static bool writePdf(const QImage& image, const QString& path, const QString& title);

private:
    DataDir m_dir;
};

// Records what was printed, or fails as a printer does.
class FakeSystemPrinter : public SystemPrinter
{
public:
    Result printImage(const QImage& image, const QString& jobName) override
    {
        if (!error.isEmpty())
            return {false, {}, error};
        printed.push_back({image, jobName});
        return {true, pdfPath, {}};
    }
    struct Job
    {
        QImage image;
        QString name;
    };
    std::vector<Job> printed;
    QString error;
    QString pdfPath;
};
