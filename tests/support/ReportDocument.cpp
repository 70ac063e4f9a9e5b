/*
 * Cuts the JSON text out from between the report's script tags and parses it.
 */
#include "tests/support/ReportDocument.h"

namespace testsupport {

nlohmann::json embeddedReportDocument(const std::string& page)
{
    const std::string open = "<script type=\"application/json\" id=\"report-document\">";
    const size_t begin = page.find(open);
    if (begin == std::string::npos) return nullptr;
    // Searched from the opening tag on, so the end of an earlier script is not taken.
    const size_t end = page.find("</script>", begin);
    if (end == std::string::npos) return nullptr;
    return nlohmann::json::parse(page.substr(begin + open.size(), end - begin - open.size()), nullptr, false);
}

} // namespace testsupport
