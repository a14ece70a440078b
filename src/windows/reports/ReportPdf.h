#pragma once

#include "reports/ReportTable.h"

// A report table as a PDF: its title, the date it was made, and the rows under their headings.
namespace ReportPdf {
bool write(const ReportTable& table, const QString& path, QString* error = nullptr);
}
