// The case report's page: everything shown is read from the JSON document
// embedded in the page ("state" is what `velmora-headless --json` prints,
// "report" the header, the geometry of the 3-D view and the snapshot).
// Every number shown carries its JSON path and exact value (data-path,
// data-value), so that it can be checked against the document.
(function () {
  "use strict";

  var documentData = JSON.parse(document.getElementById("report-document").textContent);
  var state = documentData.state;
  var report = documentData.report;
  var root = document.getElementById("report");

  // ---- small DOM builders -------------------------------------------------

  function element(tag, attributes, children) {
    var node = document.createElement(tag);
    var names = Object.keys(attributes || {});
    for (var i = 0; i < names.length; ++i) {
      var value = attributes[names[i]];
      if (value === undefined || value === null) continue;
      if (names[i] === "text") node.textContent = value;
      else node.setAttribute(names[i], value);
    }
    (children || []).forEach(function (child) {
      if (child === null || child === undefined) return;
      node.appendChild(typeof child === "string" ? document.createTextNode(child) : child);
    });
    return node;
  }

  function text(value) { return document.createTextNode(value); }

  // A number of the document, shown with `decimals` digits; `scale` turns
  // its unit into the shown one (100 for metres shown as centimetres).
  function number(value, path, decimals, scale) {
    if (typeof value !== "number") return element("span", { "class": "none", text: "\u2014" });
    var shown = value * (scale || 1);
    return element("span", {
      "class": "num",
      "data-path": path,
      "data-value": String(value),
      "data-decimals": String(decimals),
      "data-scale": String(scale || 1),
      text: shown.toFixed(decimals)
    });
  }

  function numberCell(value, path, decimals, scale) {
    var cell = element("td", { "class": "n" }, [number(value, path, decimals, scale)]);
    if (typeof value === "number") cell.setAttribute("data-sort", String(value));
    return cell;
  }

  function point(values, path, decimals) {
    if (!Array.isArray(values)) return element("span", { "class": "none", text: "\u2014" });
    var span = element("span", { "class": "point" });
    span.appendChild(text("("));
    for (var k = 0; k < 3; ++k) {
      if (k > 0) span.appendChild(text(", "));
      span.appendChild(number(values[k], path + "." + k, decimals));
    }
    span.appendChild(text(")"));
    return span;
  }

  function yesNo(flag) {
    if (flag === true) return element("span", { "class": "yes", text: "yes" });
    if (flag === false) return element("span", { "class": "no", text: "no" });
    return element("span", { "class": "none", text: "\u2014" });
  }

  function table(className, headings, rows) {
    var head = element("tr", {}, headings.map(function (heading) {
      return typeof heading === "string" ? element("th", { text: heading })
                                         : element("th", { "class": heading.className, text: heading.text });
    }));
    return element("table", { "class": className }, [element("thead", {}, [head]), element("tbody", {}, rows)]);
  }

  function section(id, title, lead) {
    var node = element("section", { id: id }, [element("h2", { text: title })]);
    if (lead) node.appendChild(element("p", { "class": "lead", text: lead }));
    root.appendChild(node);
    return node;
  }

  // ---- what the document says ---------------------------------------------

  // The pairs that made the origin estimate: the document's count, or the
  // one its label shows.
  function pairCount(dataset) {
    if (typeof dataset.numIntersections === "number") return { value: dataset.numIntersections, path: "numIntersections" };
    var match = /numIntersections:(\d+)/.exec(dataset.label || "");
    return match ? { value: Number(match[1]), path: "label" } : null;
  }

  function hasEstimate(dataset) { return dataset.label !== "origin:"; }

  function fitOf(dataset) { return dataset.fit && typeof dataset.fit === "object" ? dataset.fit : null; }

  // Whether the fit down-weighted drop j: the fit's list of down-weighted
  // drops when it gives one, the drop's own flag, else its residual above
  // Huber's limit of 2.5.
  function isDownWeighted(fit, drop, j) {
    if (Array.isArray(fit.downWeighted)) return fit.downWeighted.indexOf(j) >= 0;
    if (typeof drop.downWeighted === "boolean") return drop.downWeighted;
    return typeof drop.fitResidual === "number" && drop.fitResidual > 2.5;
  }

  // How many drops the fit down-weighted, with the document's path when the
  // document holds the count itself.
  function downWeightedCount(fit, path) {
    if (Array.isArray(fit.downWeighted)) return element("span", { text: String(fit.downWeighted.length) });
    return number(fit.downWeighted, path + ".fit.downWeighted", 0);
  }

  // ---- header -------------------------------------------------------------

  // A word of the command line as a POSIX shell reads it back.
  function shellWord(word) {
    if (/^[A-Za-z0-9_@%+=:,.\/-]+$/.test(word)) return word;
    return "'" + String(word).replace(/'/g, "'\\''") + "'";
  }

  function buildHeader() {
    var header = element("header", { id: "case" }, [
      element("h1", { text: "Region-of-origin report" }),
      element("p", { "class": "lead" }, [
        text("Made " + report.created + " by " + report.program + " " + report.version + " from " +
             state.datasets.length + " stain file" + (state.datasets.length === 1 ? "" : "s") + ".")
      ])
    ]);
    root.appendChild(header);

    header.appendChild(element("h3", { text: "Command line" }));
    header.appendChild(element("pre", { "class": "command", text: [report.program].concat(report.arguments || []).map(shellWord).join(" ") }));

    header.appendChild(element("h3", { text: "Input files" }));
    header.appendChild(table("inputs", ["file", { text: "bytes", className: "n" }, "SHA-256"],
      report.inputs.map(function (input, k) {
        var path = "report.inputs." + k;
        if (input.error) return element("tr", {}, [element("td", { text: input.path }),
                                                   element("td", { colspan: "2", "class": "no", text: input.error })]);
        return element("tr", {}, [element("td", { text: input.path }), numberCell(input.bytes, path + ".bytes", 0),
                                  element("td", { "class": "digest", text: input.sha256 })]);
      })));

    header.appendChild(element("h3", { text: "Settings of the global tab" }));
    header.appendChild(controlsTable(report.globalControls));
  }

  function controlsTable(controls) {
    return table("controls", ["control", "value"], controls.map(function (control) {
      var name = control.caption && control.caption !== control.text ? control.text + " (" + control.caption + ")" : control.text;
      var value = control.kind === "button" ? "(push button)" : control.value;
      return element("tr", {}, [element("td", { text: name }), element("td", { text: value })]);
    }));
  }

  // ---- per file: the estimates --------------------------------------------

  function estimateRow(name, estimateNode, spreadNode, countNode, truthDistance, inside, truthPath) {
    return element("tr", {}, [
      element("th", { text: name }),
      element("td", {}, [estimateNode]),
      element("td", {}, [spreadNode]),
      element("td", {}, [countNode]),
      element("td", { "class": "n" }, [truthDistance === undefined ? element("span", { "class": "none", text: "\u2014" })
                                                                     : number(truthDistance, truthPath, 1, 100)]),
      element("td", {}, [inside === undefined ? element("span", { "class": "none", text: "\u2014" }) : yesNo(inside)])
    ]);
  }

  function buildDataset(dataset, k) {
    var path = "state.datasets." + k;
    var node = section("dataset-" + k, dataset.file,
      dataset.drops.length + " stains. Positions in metres (z up); distances to the source in centimetres.");
    node.classList.add("dataset");
    var truth = dataset.truth || null;
    var fit = fitOf(dataset);
    var pairs = pairCount(dataset);
    var fitTruth = truth && truth.fit && typeof truth.fit === "object" ? truth.fit : null;

    var rows = [];
    rows.push(estimateRow("Origin estimate",
      hasEstimate(dataset) ? point(dataset.origin, path + ".origin", 4) : element("span", { "class": "none", text: "no estimate" }),
      element("span", {}, [text("deviation "), number(dataset.standardDeviation, path + ".standardDeviation", 4), text(" m")]),
      pairs ? element("span", {}, [number(pairs.value, pairs.path === "label" ? null : path + "." + pairs.path, 0), text(" pairs")])
            : element("span", { "class": "none", text: "\u2014" }),
      truth ? truth.distance : undefined, undefined, path + ".truth.distance"));

    if (fit) {
      rows.push(estimateRow("Fit, 90 % region",
        point(fit.position, path + ".fit.position", 4),
        element("span", {}, [text("semi-axes "), point(fit.semiAxes, path + ".fit.semiAxes", 4), text(" m")]),
        element("span", {}, [number(fit.dropsUsed, path + ".fit.dropsUsed", 0), text(" drops, "),
                             downWeightedCount(fit, path), text(" down-weighted; "),
                             number(fit.iterations, path + ".fit.iterations", 0), text(" iterations"),
                             text(fit.converged === false ? ", not converged" : ""), text("; residual scale "),
                             number(fit.residualScale, path + ".fit.residualScale", 3)]),
        fitTruth ? fitTruth.distance : undefined, fitTruth ? fitTruth.insideRegion : undefined,
        path + ".truth.fit.distance"));
    } else {
      rows.push(element("tr", {}, [element("th", { text: "Fit, 90 % region" }),
                                   element("td", { colspan: "5", "class": "none", text: "no fit" })]));
    }

    var straight = dataset.straightLine;
    rows.push(estimateRow("Straight-line estimate",
      straight ? point(straight.position, path + ".straightLine.position", 4) : element("span", { "class": "none", text: "none (lines parallel or fewer than two)" }),
      straight ? element("span", {}, [text("rms miss "), number(straight.rmsMiss, path + ".straightLine.rmsMiss", 4), text(" m")]) : text(""),
      straight ? element("span", {}, [number(straight.linesUsed, path + ".straightLine.linesUsed", 0), text(" lines")]) : text(""),
      truth ? truth.straightLineDistance : undefined, undefined, path + ".truth.straightLineDistance"));

    var headings = ["", "position (m)", "spread", "from", { text: "to source (cm)", className: "n" }, "source inside"];
    var estimates = table("estimates", headings, rows);
    node.appendChild(estimates);

    if (truth) {
      node.appendChild(element("p", {}, [text("True source "), point(truth.source, path + ".truth.source", 4),
                                         text(" m, from " + truth.file + ".")]));
    } else {
      node.appendChild(element("p", { "class": "none", text: "No truth file: the source is not known." }));
    }
    node.appendChild(element("p", { "class": "help", text:
      "Origin estimate: the mean of the closest-approach points of pairs of back-traced trajectories; its deviation is " +
      "the radius of the red sphere. Straight-line estimate: the least-squares point of the stains' straight back-lines, " +
      "as stringing gives it (no gravity, no drag). Fit: the maximum-likelihood origin of the measured stains with its " +
      "90 % region." }));

    node.appendChild(element("h3", { text: "Settings of this file's panel" }));
    node.appendChild(controlsTable(report.datasets[k] ? report.datasets[k].controls : []));
  }

  // ---- the stains table ---------------------------------------------------

  function stainColumns(dataset) {
    var hasLine = dataset.drops.some(function (drop) { return typeof drop.line === "number"; });
    var hasPairs = dataset.drops.some(function (drop) { return typeof drop.pairsMet === "number"; });
    var hasFit = fitOf(dataset) !== null;
    var columns = [{ text: hasLine ? "line" : "#", className: "n" },
                   { text: "x (m)", className: "n" }, { text: "y (m)", className: "n" }, { text: "z (m)", className: "n" },
                   { text: "\u03b1 (\u00b0)", className: "n" }, { text: "\u03b2 (\u00b0)", className: "n" },
                   { text: "speed (m/s)", className: "n" }, { text: "length (m)", className: "n" },
                   { text: "points", className: "n" }];
    if (hasPairs) columns.push({ text: "pairs met", className: "n" });
    columns.push({ text: "straight-line miss (cm)", className: "n" });
    if (hasFit) {
      columns.push({ text: "fit residual", className: "n" });
      columns.push({ text: "down-weighted" });
    }
    return { headings: columns, hasLine: hasLine, hasPairs: hasPairs, hasFit: hasFit };
  }

  function stainRow(drop, j, path, columns, fit) {
    var p = path + ".drops." + j;
    var cells = [columns.hasLine ? numberCell(drop.line, p + ".line", 0) : element("td", { "class": "n", "data-sort": String(j + 1), text: String(j + 1) })];
    for (var k = 0; k < 3; ++k) cells.push(numberCell(drop.position[k], p + ".position." + k, 3));
    // A stain without measurements (a DXF polyline) has no angles and no
    // impact speed of its own.
    function measuredCell(value, fieldPath, decimals) {
      if (drop.measured !== false) return numberCell(value, fieldPath, decimals);
      return element("td", { "class": "n none", title: "not measured", text: "\u2014" });
    }
    cells.push(measuredCell(drop.alpha, p + ".alpha", 1));
    cells.push(measuredCell(drop.beta, p + ".beta", 1));
    cells.push(measuredCell(drop.impactSpeed, p + ".impactSpeed", 2));
    cells.push(numberCell(drop.trajectoryLength, p + ".trajectoryLength", 3));
    cells.push(numberCell(drop.points, p + ".points", 0));
    if (columns.hasPairs) cells.push(numberCell(drop.pairsMet, p + ".pairsMet", 0));
    cells.push(numberCell(drop.straightLineMiss, p + ".straightLineMiss", 1, 100));
    var downWeighted = false;
    if (columns.hasFit) {
      var used = typeof drop.fitResidual === "number" && drop.fitResidual >= 0;
      cells.push(used ? numberCell(drop.fitResidual, p + ".fitResidual", 2)
                      : element("td", { "class": "n none", "data-sort": "-1", text: "not used" }));
      downWeighted = isDownWeighted(fit, drop, j);
      var flag = element("td", { "data-sort": downWeighted ? "1" : "0" }, [yesNo(downWeighted)]);
      cells.push(flag);
    }
    return element("tr", { "class": downWeighted ? "down-weighted" : null, "data-index": String(j) }, cells);
  }

  function makeSortable(tableNode) {
    var headings = tableNode.querySelectorAll("thead th");
    Array.prototype.forEach.call(headings, function (heading, column) {
      heading.addEventListener("click", function () {
        var descending = heading.getAttribute("data-order") === "ascending";
        Array.prototype.forEach.call(headings, function (other) { other.removeAttribute("data-order"); });
        heading.setAttribute("data-order", descending ? "descending" : "ascending");
        var body = tableNode.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        // Cells without a value sort below every number, in file order.
        function sortValue(row) {
          var value = row.cells[column].getAttribute("data-sort");
          var parsed = value === null || value === "" ? NaN : Number(value);
          return isNaN(parsed) ? -Infinity : parsed;
        }
        rows.sort(function (a, b) {
          var x = sortValue(a), y = sortValue(b);
          if (x === y) return Number(a.getAttribute("data-index")) - Number(b.getAttribute("data-index"));
          return (descending ? y > x : x > y) ? 1 : -1;
        });
        rows.forEach(function (row) { body.appendChild(row); });
      });
    });
  }

  function buildStains() {
    var node = section("stains", "Stains",
      "One row per stain, in file order; click a heading to sort. Speed: the impact speed; length and points: the " +
      "back-traced trajectory; straight-line miss: how far the stain's straight back-line passes the straight-line estimate.");
    node.classList.add("page");
    state.datasets.forEach(function (dataset, k) {
      var path = "state.datasets." + k;
      var columns = stainColumns(dataset);
      node.appendChild(element("h3", { text: dataset.file }));
      var tableNode = table("stains sortable", columns.headings,
                            dataset.drops.map(function (drop, j) { return stainRow(drop, j, path, columns, fitOf(dataset)); }));
      tableNode.id = "stains-" + k;
      makeSortable(tableNode);
      node.appendChild(tableNode);
    });
  }

  // ---- residual plot (inline SVG) -----------------------------------------

  var svgNamespace = "http://www.w3.org/2000/svg";

  function svg(tag, attributes, content) {
    var node = document.createElementNS(svgNamespace, tag);
    Object.keys(attributes).forEach(function (name) { node.setAttribute(name, attributes[name]); });
    if (content !== undefined) node.textContent = content;
    return node;
  }

  // What the plot shows per stain: the fit residual (normalised) when there is
  // a fit, the straight-line miss (cm) otherwise; the limit above which a stain
  // stands out.
  function residualSeries(dataset) {
    if (fitOf(dataset)) {
      return { title: "fit residual (normalised)", limit: 2.5, values: dataset.drops.map(function (drop) {
        return typeof drop.fitResidual === "number" && drop.fitResidual >= 0 ? drop.fitResidual : null; }) };
    }
    var values = dataset.drops.map(function (drop) {
      return typeof drop.straightLineMiss === "number" ? drop.straightLineMiss * 100 : null; });
    var rms = dataset.straightLine ? dataset.straightLine.rmsMiss * 100 : 0;
    return { title: "straight-line miss (cm)", limit: 2 * rms, values: values };
  }

  function residualPlot(dataset, k) {
    var series = residualSeries(dataset);
    var width = 900, height = 220, left = 48, right = 12, top = 16, bottom = 30;
    var largest = series.values.reduce(function (m, v) { return v === null ? m : Math.max(m, v); }, series.limit || 0);
    if (!(largest > 0)) largest = 1;
    var plot = svg("svg", { "class": "residuals", id: "residuals-" + k, viewBox: "0 0 " + width + " " + height,
                            role: "img", "aria-label": series.title + " of " + dataset.file });
    var innerWidth = width - left - right, innerHeight = height - top - bottom;
    var step = innerWidth / Math.max(1, series.values.length);
    function y(v) { return top + innerHeight * (1 - v / largest); }
    plot.appendChild(svg("line", { x1: left, y1: y(0), x2: width - right, y2: y(0), stroke: "#888" }));
    plot.appendChild(svg("line", { x1: left, y1: top, x2: left, y2: y(0), stroke: "#888" }));
    for (var tick = 0; tick <= 4; ++tick) {
      var value = largest * tick / 4;
      plot.appendChild(svg("text", { x: left - 6, y: y(value) + 4, "text-anchor": "end" }, value.toFixed(value < 10 ? 2 : 0)));
    }
    series.values.forEach(function (v, j) {
      if (v === null) return;
      var standsOut = series.limit > 0 && v > series.limit;
      var bar = svg("rect", { x: left + j * step + step * 0.15, y: y(v), width: Math.max(1, step * 0.7),
                              height: Math.max(0, y(0) - y(v)), fill: standsOut ? "#b71c1c" : "#5477a8",
                              "class": standsOut ? "stands-out" : "bar" });
      bar.appendChild(svg("title", {}, "stain " + (j + 1) + ": " + v.toFixed(3)));
      plot.appendChild(bar);
      if (series.values.length <= 60 && (j % 5 === 4 || j === 0))
        plot.appendChild(svg("text", { x: left + (j + 0.5) * step, y: height - 12, "text-anchor": "middle" }, String(j + 1)));
    });
    if (series.limit > 0) {
      plot.appendChild(svg("line", { x1: left, y1: y(series.limit), x2: width - right, y2: y(series.limit),
                                     stroke: "#b71c1c", "stroke-dasharray": "5 4" }));
    }
    plot.appendChild(svg("text", { x: left + 4, y: top - 4 }, series.title + " per stain (dashed: " +
                                   (fitOf(dataset) ? "the down-weighting limit" : "twice the rms miss") + ")"));
    return plot;
  }

  function buildResiduals() {
    var node = section("residuals", "Residuals",
      "Per stain, how far it disagrees with the estimate; stains above the dashed line stand out in red.");
    state.datasets.forEach(function (dataset, k) {
      node.appendChild(element("div", { "class": "keep-together" },
                               [element("h3", { text: dataset.file }), residualPlot(dataset, k)]));
    });
  }

  // ---- snapshot -----------------------------------------------------------

  function buildSnapshot() {
    var node = section("snapshot", "Snapshot views",
      "From above, from the side, from the front and in perspective, as velmora-headless --snapshot renders them.");
    node.classList.add("page");
    if (report.snapshot) {
      node.appendChild(element("img", { id: "snapshot-picture", src: report.snapshot, alt: "four views of the scene" }));
    } else {
      node.appendChild(element("p", { "class": "notice", id: "snapshot-missing",
                                      text: "No snapshot in this report: " + (report.snapshotError || "not rendered") + "." }));
    }
  }

  // ---- 3-D view -----------------------------------------------------------

  var layerNames = [["trajectories", "trajectories"], ["stains", "stains"], ["sphere", "origin sphere"],
                    ["fit", "fit ellipsoid"], ["straight", "straight-line estimate"], ["truth", "true source"],
                    ["grid", "floor grid"], ["walls", "walls"]];

  function finitePoint(p) { return Array.isArray(p) && p.length === 3 && p.every(function (v) { return typeof v === "number" && isFinite(v); }); }

  function vector(p) { return new THREE.Vector3(p[0], p[1], p[2]); }

  // The eigen-decomposition of a symmetric 3 × 3 matrix (Jacobi rotations):
  // eigenvalues and the matching unit eigenvectors.
  function symmetricEigen(m) {
    var a = [m[0].slice(), m[1].slice(), m[2].slice()];
    var v = [[1, 0, 0], [0, 1, 0], [0, 0, 1]];
    for (var sweep = 0; sweep < 50; ++sweep) {
      var off = Math.abs(a[0][1]) + Math.abs(a[0][2]) + Math.abs(a[1][2]);
      if (off < 1e-30) break;
      for (var p = 0; p < 2; ++p) {
        for (var q = p + 1; q < 3; ++q) {
          if (a[p][q] === 0) continue;
          var theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
          var t = (theta >= 0 ? 1 : -1) / (Math.abs(theta) + Math.sqrt(theta * theta + 1));
          var c = 1 / Math.sqrt(t * t + 1), s = t * c;
          for (var r = 0; r < 3; ++r) {
            var arp = a[r][p], arq = a[r][q];
            a[r][p] = c * arp - s * arq;
            a[r][q] = s * arp + c * arq;
          }
          for (r = 0; r < 3; ++r) {
            var apr = a[p][r], aqr = a[q][r];
            a[p][r] = c * apr - s * aqr;
            a[q][r] = s * apr + c * aqr;
          }
          for (r = 0; r < 3; ++r) {
            var vrp = v[r][p], vrq = v[r][q];
            v[r][p] = c * vrp - s * vrq;
            v[r][q] = s * vrp + c * vrq;
          }
        }
      }
    }
    return { values: [a[0][0], a[1][1], a[2][2]], vectors: [0, 1, 2].map(function (k) { return [v[0][k], v[1][k], v[2][k]]; }) };
  }

  function covarianceRows(covariance) {
    if (!Array.isArray(covariance)) return null;
    if (covariance.length === 9) return [covariance.slice(0, 3), covariance.slice(3, 6), covariance.slice(6, 9)];
    if (covariance.length === 3 && covariance.every(Array.isArray)) return covariance;
    return null;
  }

  function marker(position, size, colour) {
    var mesh = new THREE.Mesh(new THREE.OctahedronGeometry(size), new THREE.MeshBasicMaterial({ color: colour }));
    mesh.position.copy(position);
    return mesh;
  }

  function cross(position, size, colour) {
    var positions = [];
    for (var k = 0; k < 3; ++k) {
      var a = position.clone(), b = position.clone();
      a.setComponent(k, a.getComponent(k) - size);
      b.setComponent(k, b.getComponent(k) + size);
      positions.push(a.x, a.y, a.z, b.x, b.y, b.z);
    }
    var geometry = new THREE.BufferGeometry();
    geometry.setAttribute("position", new THREE.Float32BufferAttribute(positions, 3));
    return new THREE.LineSegments(geometry, new THREE.LineBasicMaterial({ color: colour }));
  }

  function trajectoryLines(trajectories) {
    var group = new THREE.Group();
    trajectories.forEach(function (trajectory) {
      if (trajectory.points.length < 6) return;
      var geometry = new THREE.BufferGeometry();
      geometry.setAttribute("position", new THREE.Float32BufferAttribute(trajectory.points, 3));
      geometry.setAttribute("color", new THREE.Float32BufferAttribute(trajectory.colors.map(function (c) { return c / 255; }), 3));
      group.add(new THREE.Line(geometry, new THREE.LineBasicMaterial({ vertexColors: THREE.VertexColors })));
    });
    return group;
  }

  function stainPoints(dataset) {
    var positions = [];
    dataset.drops.forEach(function (drop) { if (finitePoint(drop.position)) positions.push.apply(positions, drop.position); });
    var geometry = new THREE.BufferGeometry();
    geometry.setAttribute("position", new THREE.Float32BufferAttribute(positions, 3));
    return new THREE.Points(geometry, new THREE.PointsMaterial({ color: 0x4dd9ff, size: 5, sizeAttenuation: false }));
  }

  function translucent(colour, opacity) {
    return new THREE.MeshLambertMaterial({ color: colour, transparent: true, opacity: opacity, depthWrite: false,
                                           side: THREE.DoubleSide });
  }

  // The layers of one dataset, by layer name.
  function datasetLayers(dataset, k, markSize) {
    var layers = {};
    var geometry = report.datasets[k];
    layers.trajectories = trajectoryLines(geometry ? geometry.trajectories : []);
    layers.stains = stainPoints(dataset);
    layers.sphere = new THREE.Group();
    if (hasEstimate(dataset) && finitePoint(dataset.origin)) {
      var centre = vector(dataset.origin);
      var radius = Math.max(dataset.standardDeviation, 1e-4);
      var sphere = new THREE.Mesh(new THREE.SphereGeometry(radius, 32, 20), translucent(0xd01010, 0.35));
      sphere.position.copy(centre);
      layers.sphere.add(sphere);
      layers.sphere.add(marker(centre, markSize, 0xff3030));
    }
    layers.fit = new THREE.Group();
    var fit = fitOf(dataset);
    var rows = fit ? covarianceRows(fit.covariance) : null;
    if (fit && finitePoint(fit.position) && rows) {
      var eigen = symmetricEigen(rows);
      var ellipsoid = new THREE.Mesh(new THREE.SphereGeometry(1, 32, 20), translucent(0xffa000, 0.4));
      var basis = new THREE.Matrix4().makeBasis(vector(eigen.vectors[0]), vector(eigen.vectors[1]), vector(eigen.vectors[2]));
      ellipsoid.quaternion.setFromRotationMatrix(basis);
      // The 90 % region: squared Mahalanobis distance 6.25 (χ², 3 degrees of freedom).
      ellipsoid.scale.set(2.5 * Math.sqrt(Math.max(eigen.values[0], 1e-12)),
                          2.5 * Math.sqrt(Math.max(eigen.values[1], 1e-12)),
                          2.5 * Math.sqrt(Math.max(eigen.values[2], 1e-12)));
      ellipsoid.position.copy(vector(fit.position));
      layers.fit.add(ellipsoid);
      layers.fit.add(marker(vector(fit.position), markSize, 0xffc040));
    }
    layers.straight = new THREE.Group();
    if (dataset.straightLine && finitePoint(dataset.straightLine.position))
      layers.straight.add(cross(vector(dataset.straightLine.position), 2 * markSize, 0xffffff));
    layers.truth = new THREE.Group();
    if (dataset.truth && finitePoint(dataset.truth.source))
      layers.truth.add(cross(vector(dataset.truth.source), 2.5 * markSize, 0x4dff5a));
    return layers;
  }

  // Everything the view frames: stains, trajectories, estimates, sources.
  function sceneBox() {
    var box = new THREE.Box3();
    state.datasets.forEach(function (dataset, k) {
      dataset.drops.forEach(function (drop) { if (finitePoint(drop.position)) box.expandByPoint(vector(drop.position)); });
      var geometry = report.datasets[k];
      (geometry ? geometry.trajectories : []).forEach(function (trajectory) {
        for (var i = 0; i + 2 < trajectory.points.length; i += 3)
          box.expandByPoint(new THREE.Vector3(trajectory.points[i], trajectory.points[i + 1], trajectory.points[i + 2]));
      });
      if (hasEstimate(dataset) && finitePoint(dataset.origin)) box.expandByPoint(vector(dataset.origin));
      if (dataset.truth && finitePoint(dataset.truth.source)) box.expandByPoint(vector(dataset.truth.source));
    });
    if (box.isEmpty()) box.set(new THREE.Vector3(0, 0, 0), new THREE.Vector3(1, 1, 1));
    return box;
  }

  // The walls the stains lie on: the planes x = c and y = c of the scene's
  // box sides on which at least three stains lie (within 1 mm).
  function stainWalls(box) {
    var walls = [];
    [0, 1].forEach(function (axis) {
      [box.min.getComponent(axis), box.max.getComponent(axis)].forEach(function (c) {
        var count = 0;
        state.datasets.forEach(function (dataset) {
          dataset.drops.forEach(function (drop) {
            if (finitePoint(drop.position) && Math.abs(drop.position[axis] - c) < 1e-3) ++count;
          });
        });
        if (count >= 3 && !walls.some(function (w) { return w.axis === axis && Math.abs(w.at - c) < 1e-3; }))
          walls.push({ axis: axis, at: c });
      });
    });
    return walls;
  }

  // Lines every metre (and fainter every 10 cm) on the rectangle spanned by
  // axes u and v at coordinate `at` of axis w, from `low` to `high` (m).
  function metreGrid(u, v, w, at, low, high) {
    var major = [], minor = [];
    function add(list, a, b) { list.push(a.x, a.y, a.z, b.x, b.y, b.z); }
    function pointAt(pu, pv) { var p = new THREE.Vector3(); p.setComponent(u, pu); p.setComponent(v, pv); p.setComponent(w, at); return p; }
    [[u, v], [v, u]].forEach(function (pair) {
      var along = pair[0], across = pair[1];
      for (var step = Math.ceil(low.getComponent(along) * 10); step <= Math.floor(high.getComponent(along) * 10); ++step) {
        var c = step / 10;
        var a = along === u ? pointAt(c, low.getComponent(across)) : pointAt(low.getComponent(across), c);
        var b = along === u ? pointAt(c, high.getComponent(across)) : pointAt(high.getComponent(across), c);
        add(step % 10 === 0 ? major : minor, a, b);
      }
    });
    var group = new THREE.Group();
    [[minor, 0x2d333d], [major, 0x5f6b7d]].forEach(function (entry) {
      var geometry = new THREE.BufferGeometry();
      geometry.setAttribute("position", new THREE.Float32BufferAttribute(entry[0], 3));
      group.add(new THREE.LineSegments(geometry, new THREE.LineBasicMaterial({ color: entry[1] })));
    });
    return group;
  }

  function wallPlane(wall, low, high) {
    var u = wall.axis === 0 ? 1 : 0;
    var sizeU = high.getComponent(u) - low.getComponent(u), sizeZ = high.z - low.z;
    var plane = new THREE.Mesh(new THREE.PlaneGeometry(sizeU, sizeZ),
                               new THREE.MeshBasicMaterial({ color: 0x8090a8, transparent: true, opacity: 0.12,
                                                             depthWrite: false, side: THREE.DoubleSide }));
    var centre = new THREE.Vector3();
    centre.setComponent(wall.axis, wall.at);
    centre.setComponent(u, (low.getComponent(u) + high.getComponent(u)) / 2);
    centre.z = (low.z + high.z) / 2;
    plane.position.copy(centre);
    if (wall.axis === 0) plane.rotation.set(Math.PI / 2, Math.PI / 2, 0); // the plane x = c
    else plane.rotation.set(Math.PI / 2, 0, 0);                         // the plane y = c
    var group = new THREE.Group();
    group.add(plane);
    group.add(metreGrid(u, 2, wall.axis, wall.at, low, high));
    return group;
  }

  function buildView3d() {
    var node = section("view3d", "3-D view",
      "Trajectories in their colours (red where at or above the break-up speed), stains (cyan), the origin sphere " +
      "(red), the fit's 90 % ellipsoid (amber), the straight-line estimate (white cross), the true source (green " +
      "cross), a metre grid on the floor and on the walls the stains lie on.");
    var toolbar = element("div", { "class": "toolbar" });
    node.appendChild(toolbar);
    var frame = element("div", { id: "view3d-frame" });
    node.appendChild(frame);
    var picture = element("img", { id: "view3d-picture", alt: "the 3-D view as last shown" });
    node.appendChild(picture);
    node.appendChild(element("p", { "class": "help", text:
      "Drag to orbit, right-drag (or shift-drag) to pan, wheel to zoom; \u201cReset view\u201d returns to the start." }));

    var renderer;
    try {
      renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
    } catch (failure) {
      frame.replaceWith(element("p", { "class": "notice", id: "view3d-missing",
                                      text: "The 3-D view needs WebGL, which this browser does not offer here." }));
      return;
    }
    renderer.setPixelRatio(window.devicePixelRatio || 1);
    renderer.setClearColor(0x16181d, 1);
    frame.appendChild(renderer.domElement);

    var scene = new THREE.Scene();
    scene.add(new THREE.AmbientLight(0xffffff, 0.45));
    var light = new THREE.DirectionalLight(0xffffff, 0.7);
    light.position.set(1, 1.5, 2);
    scene.add(light);

    var box = sceneBox();
    var size = box.getSize(new THREE.Vector3());
    var extent = Math.max(size.x, size.y, size.z, 0.5);
    var markSize = extent * 0.008;
    var low = new THREE.Vector3(Math.floor(Math.min(box.min.x, 0)), Math.floor(Math.min(box.min.y, 0)), Math.floor(Math.min(box.min.z, 0)));
    var high = new THREE.Vector3(Math.ceil(box.max.x), Math.ceil(box.max.y), Math.ceil(box.max.z));

    var shared = { grid: metreGrid(0, 1, 2, low.z, low, high), walls: new THREE.Group() };
    stainWalls(box).forEach(function (wall) { shared.walls.add(wallPlane(wall, low, high)); });
    scene.add(shared.grid);
    scene.add(shared.walls);

    var perDataset = state.datasets.map(function (dataset, k) {
      var layers = datasetLayers(dataset, k, markSize);
      var group = new THREE.Group();
      Object.keys(layers).forEach(function (name) { group.add(layers[name]); });
      scene.add(group);
      return { group: group, layers: layers };
    });

    var camera = new THREE.PerspectiveCamera(40, 1, extent * 0.01, extent * 100);
    camera.up.set(0, 0, 1);
    var centre = box.getCenter(new THREE.Vector3());
    // Look into the room: from the side away from the stains' mean.
    var stainMean = new THREE.Vector3(), stainCount = 0;
    state.datasets.forEach(function (dataset) {
      dataset.drops.forEach(function (drop) { if (finitePoint(drop.position)) { stainMean.add(vector(drop.position)); ++stainCount; } });
    });
    var away = new THREE.Vector3(1, -1.3, 0);
    if (stainCount > 0) {
      stainMean.divideScalar(stainCount);
      var into = centre.clone().sub(stainMean);
      into.z = 0;
      if (into.length() > 1e-6) away = into.normalize().add(new THREE.Vector3(into.y, -into.x, 0).multiplyScalar(0.6));
    }
    away.setZ(0).normalize();
    away.z = 0.55;
    camera.position.copy(centre).add(away.normalize().multiplyScalar(extent * 1.8));
    var controls = new THREE.OrbitControls(camera, renderer.domElement);
    controls.target.copy(centre);
    controls.update();
    controls.saveState();

    function resize() {
      var width = frame.clientWidth || 800, height = frame.clientHeight || 560;
      renderer.setSize(width, height, false);
      camera.aspect = width / height;
      camera.updateProjectionMatrix();
    }
    var pictureTimer = null;
    function keepPicture() {
      // The printed page shows the view as it was last left.
      picture.src = renderer.domElement.toDataURL("image/png");
    }
    function render() {
      renderer.render(scene, camera);
      if (pictureTimer) clearTimeout(pictureTimer);
      pictureTimer = setTimeout(keepPicture, 150);
    }
    controls.addEventListener("change", render);
    window.addEventListener("resize", function () { resize(); render(); });
    window.addEventListener("beforeprint", function () { render(); keepPicture(); });

    var reset = element("button", { type: "button", id: "view3d-reset", text: "Reset view" });
    reset.addEventListener("click", function () { controls.reset(); render(); });
    toolbar.appendChild(reset);

    function checkbox(labelText, swatch, onChange) {
      var input = element("input", { type: "checkbox", checked: "checked" });
      input.addEventListener("change", function () { onChange(input.checked); render(); });
      return element("label", {}, [input, swatch ? element("span", { "class": "swatch", style: "background:" + swatch }) : null, text(labelText)]);
    }
    var files = element("fieldset", {}, [element("legend", { text: "files" })]);
    state.datasets.forEach(function (dataset, k) {
      files.appendChild(checkbox(dataset.file, null, function (on) { perDataset[k].group.visible = on; }));
    });
    toolbar.appendChild(files);
    var layerBox = element("fieldset", {}, [element("legend", { text: "layers" })]);
    var swatches = { stains: "#4dd9ff", sphere: "#d01010", fit: "#ffa000", straight: "#ffffff", truth: "#4dff5a" };
    layerNames.forEach(function (entry) {
      var name = entry[0];
      layerBox.appendChild(checkbox(entry[1], swatches[name] || null, function (on) {
        if (shared[name]) shared[name].visible = on;
        perDataset.forEach(function (d) { if (d.layers[name]) d.layers[name].visible = on; });
      }));
    });
    toolbar.appendChild(layerBox);

    resize();
    renderer.render(scene, camera);
    keepPicture();
    renderer.domElement.id = "view3d-canvas";
  }

  // ---- the page -----------------------------------------------------------

  buildHeader();
  state.datasets.forEach(buildDataset);
  buildView3d();
  buildSnapshot();
  buildStains();
  buildResiduals();
  document.title = "Region-of-origin report: " + state.datasets.map(function (d) { return d.file; }).join(", ");
  document.body.setAttribute("data-ready", "1");
})();
