#pragma once

#include <QLoggingCategory>

// Every frame on the line, at debug level. Off unless asked for ("qc.link.frames.debug=true" in
// QT_LOGGING_RULES): the poller puts some thirty frames a second on the line all day.
Q_DECLARE_LOGGING_CATEGORY(lcLinkFrames)
