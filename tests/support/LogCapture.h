/*
 * Records every Qt log message while an instance lives. It swaps in its own handler on
 * construction and restores the previous one on destruction. The lines live in one static list
 * that each construction clears.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the log messages written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList& lines() const { return s_lines(); }
    bool contains(const QString& part) const
    {
        for (const QString& l : s_lines())
            if (l.contains(part))
                return true;
        return false;
    }

private:
    static QStringList& s_lines()
    {
        static QStringList lines;
        return lines;
    }
    // Messages are only recorded, never passed on to the previous handler.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg) { s_lines().append(msg); }
    QtMessageHandler m_previous = nullptr;
};
