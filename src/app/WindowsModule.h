#pragma once

// The windows live in a module that the program loads only when there is a screen, so that a branch run
// as a service never loads a widget library. These are its entry points, looked up by name.

#include "branch/Program.h"

class QCoreApplication;

// The module's file name without its suffix, looked for beside the program and in its library directory.
inline constexpr char kWindowsModuleName[] = "quvelcall_windows";

extern "C" {
// The application object of a program with windows (a QApplication).
using QcCreateApplication = QCoreApplication* (*)(int& argc, char** argv);
// The branch with its windows; prompts go to message boxes.
using QcCreateProgram = Program* (*)(const BranchOptions& options, Clock& clock, SettingsStore& settings);
// The configuration windows on a data directory without the hall (--configure); the object emits
// finished() when the operator has closed them.
using QcCreateConfigure = QObject* (*)(const QString& dataDir, Clock& clock, SettingsStore& settings);
// Says a fatal start-up message in a box, for errors before the branch exists (e.g. the data directory
// in use).
using QcShowError = void (*)(const QString& text);
}
