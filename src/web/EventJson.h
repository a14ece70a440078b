#pragma once

#include "core/HallEvent.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The hall's events as the web API writes them: one JSON object per event with at least "seq", "type"
// (the kind in snake_case; a call is "call") and "at" (ISO 8601 with milliseconds and the branch's UTC
// offset), then the fields the kind uses. Texts from the line (numbers, displays, boards) are decoded
// as the windows show them, control bytes left out.
namespace EventJson {
QString typeName(HallEvent::Kind kind);
QJsonObject toJson(const HallEvent& event);
// "2026-12-13T09:41:07.120+07:00"
QString timeText(const QDateTime& time);
// A line's bytes as readable text: decoded as the windows decode it, without control characters.
QString lineText(const QByteArray& bytes);
// Whether whoever may open the TV page may see this kind: ticket numbers and where they are called,
// nothing about the devices, the settings or the line.
bool isPublic(HallEvent::Kind kind);
} // namespace EventJson
