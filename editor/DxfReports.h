// The reports of a DXF load shown together: every report of the load is
// collected, and one box with all of them appears once the load has ended
// (when control is back in the event loop).
#pragma once
#include <string>
#include <vector>

namespace kl {

// Makes the collector the DXF report hook; RemoveDxfReportBox gives the
// default (the log) back.
void InstallDxfReportBox();
void RemoveDxfReportBox();

// The reports collected and not shown yet, as "<item class>: <message>".
const std::vector<std::string>& PendingDxfReports();
// Shows the pending reports in one box now (none: nothing) and empties the
// list.
void ShowDxfReports();

}  // namespace kl
