/*
 * Defines the frame log category; messages below info level are off unless enabled.
 */
#include "link/LinkLog.h"

Q_LOGGING_CATEGORY(lcLinkFrames, "qc.link.frames", QtInfoMsg)
