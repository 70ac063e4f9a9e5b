// The files compiled into velmora-headless for the case report: the page
// template, its style and script, and three.js with its orbit controls.
#pragma once

#include <string_view>

namespace headless::resources {

extern const std::string_view kReportPage;     // report/CaseReport.html, with {{...}} placeholders
extern const std::string_view kReportStyle;    // report/CaseReport.css
extern const std::string_view kReportScript;   // report/CaseReport.js
extern const std::string_view kThreeJs;        // three.min.js
extern const std::string_view kOrbitControls;  // three.js's OrbitControls.js

} // namespace headless::resources
