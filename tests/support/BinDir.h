#pragma once

#include <QString>

// Where the build put the programs that the tests run.
inline const QString kBin = QStringLiteral(QC_BIN_DIR);
