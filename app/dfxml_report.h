#pragma once
// A recovery report as a Digital Forensics XML (DFXML) document, the format that forensic carving and
// file-system tools write, and its file in the target folder.

#include <string>

#include "app/recovery_report.h"

namespace tabulon {

// The namespace of the elements that DFXML has no name for (saved path, category, node id, end time).
inline constexpr char kTabulonDfxmlNamespace[] = "urn:tabulon:recovery-report:1";

// The whole document, UTF-8. Texts that XML cannot carry (control characters, malformed UTF-8) are
// written as U+FFFD.
std::string DfxmlText(const RecoveryReport& report);

// Writes `text` as "report.xml" in `folder`, or as "report_1.xml", "report_2.xml", ... when the name is
// taken: an existing file is never replaced. Returns the path written, or empty when none could be.
std::string WriteReportFile(const std::string& folder, const std::string& text);

}  // namespace tabulon
