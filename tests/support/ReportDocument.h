// The JSON document a case report page embeds, as the page's own script reads it.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace testsupport {

// The document in the page's <script type="application/json"
// id="report-document">; null when the page has none or it does not parse.
nlohmann::json embeddedReportDocument(const std::string& page);

} // namespace testsupport
