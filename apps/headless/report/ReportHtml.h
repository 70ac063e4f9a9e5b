// The case report's page body, written from its document: every table,
// figure, warning and number as HTML, so that the page reads in full with
// scripts off and prints as it reads. The page's script only adds the 3-D
// view, sorting and toggles.
//
// Every number shown names the document path it comes from and its exact
// value (`<span class="num" data-path="state.datasets.0.origin.2"
// data-value="1.1001" data-decimals="4" data-scale="1">1.1001</span>`), so
// that what the page says can be checked against --json. In the stain tables
// the table names the drops' path (`data-path="state.datasets.0.drops"`),
// each row its drop (`data-index`), each heading the member its column shows
// with its decimals and scale (`data-member="position.0" data-decimals="3"
// data-scale="1"`), and each cell only its exact value (`data-sort`) and text.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace headless {

// The HTML inside the page's <main>, from the document reportDocument makes
// (CaseReport.h): the header with the case, the inputs, the settings and the
// assumptions; per file its warnings, estimates, skipped lines, down-weighted
// stains and panel settings; the 3-D view's frame and caption; the snapshot;
// the stain tables; the residual plots.
std::string reportBody(const nlohmann::json& document);

// The page's print rules that carry the case: "Case ID" and the page number
// on every printed page, as CSS of @page margin boxes (the identifier as a
// CSS string, so that no text of it can end the rule).
std::string printedPageStyle(const std::string& caseId);

} // namespace headless
