// The case report's page: the tables, figures and numbers are written into
// the page by velmora-headless itself, so that it reads in full without
// scripts; this script adds what needs one: the 3-D view (drawn from the JSON
// document embedded in the page, "state" being what --json prints and
// "report" the geometry of the view), sorting a stain table by a click on a
// heading, and the view's toggles.
(function () {
  "use strict";

  var documentData = JSON.parse(document.getElementById("report-document").textContent);
  var state = documentData.state;
  var report = documentData.report;
  var colours = report.colours;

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

  function hasEstimate(dataset) { return dataset.label !== "origin:"; }

  function fitOf(dataset) { return dataset.fit && typeof dataset.fit === "object" ? dataset.fit : null; }

  // ---- sorting ------------------------------------------------------------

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

  // ---- 3-D view -----------------------------------------------------------

  var layerNames = [["trajectories", "trajectories"], ["stains", "stains"], ["sphere", "origin sphere"],
                    ["fit", "fit ellipsoid"], ["profile", "fit's speed profile"], ["origins", "origins of several blows"],
                    ["straight", "straight-line estimate"],
                    ["truth", "true source"],
                    ["grid", "floor grid"], ["walls", "walls"], ["axes", "axes and scale"]];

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

  function colourOf(css) { return new THREE.Color(css); }

  // The trajectories in their colours per point; with `fileColour`, every
  // point but those drawn red (at or above the break-up speed) in it.
  // The trajectories in their line colour, or in `fileColour`; with
  // `colourOfDrop` (drop index to a colour or null), a drop's in its own.
  // Red where at or above the break-up speed stays red.
  function trajectoryLines(trajectories, fileColour, colourOfDrop) {
    var group = new THREE.Group();
    trajectories.forEach(function (trajectory, d) {
      if (trajectory.points.length < 6) return;
      var rgb = trajectory.colors.map(function (c) { return c / 255; });
      var tint = (colourOfDrop && colourOfDrop(d)) || fileColour;
      var own = tint ? colourOf(tint) : null;
      if (own) {
        for (var i = 0; i + 2 < rgb.length; i += 3) {
          var breakUp = rgb[i] === 1 && rgb[i + 1] === 0 && rgb[i + 2] === 0;
          if (!breakUp) { rgb[i] = own.r; rgb[i + 1] = own.g; rgb[i + 2] = own.b; }
        }
      }
      var geometry = new THREE.BufferGeometry();
      geometry.setAttribute("position", new THREE.Float32BufferAttribute(trajectory.points, 3));
      geometry.setAttribute("color", new THREE.Float32BufferAttribute(rgb, 3));
      group.add(new THREE.Line(geometry, new THREE.LineBasicMaterial({ vertexColors: THREE.VertexColors })));
    });
    return group;
  }

  // The stains in `colour`; with `originColours`, a stain of an origin in its origin's.
  function stainPoints(dataset, colour, originColours) {
    var positions = [];
    var tints = [];
    dataset.drops.forEach(function (drop) {
      if (!finitePoint(drop.position)) return;
      positions.push.apply(positions, drop.position);
      var own = originColours && typeof drop.origin === "number" ? originColours[drop.origin % originColours.length] : colour;
      var c = new THREE.Color(colourOf(own));
      tints.push(c.r, c.g, c.b);
    });
    var geometry = new THREE.BufferGeometry();
    geometry.setAttribute("position", new THREE.Float32BufferAttribute(positions, 3));
    geometry.setAttribute("color", new THREE.Float32BufferAttribute(tints, 3));
    return new THREE.Points(geometry, new THREE.PointsMaterial({ vertexColors: true, size: 5, sizeAttenuation: false }));
  }

  // A fit's 90 % region (squared Mahalanobis distance 6.25, χ² with 3 degrees
  // of freedom) and a mark at its centre, in `colour`; null without a region.
  function regionOf(fit, colour, markSize) {
    var rows = fit ? covarianceRows(fit.covariance) : null;
    if (!fit || !finitePoint(fit.position) || !rows) return null;
    var group = new THREE.Group();
    var eigen = symmetricEigen(rows);
    var ellipsoid = new THREE.Mesh(new THREE.SphereGeometry(1, 32, 20), translucent(colourOf(colour), 0.35));
    var basis = new THREE.Matrix4().makeBasis(vector(eigen.vectors[0]), vector(eigen.vectors[1]), vector(eigen.vectors[2]));
    ellipsoid.quaternion.setFromRotationMatrix(basis);
    ellipsoid.scale.set(2.5 * Math.sqrt(Math.max(eigen.values[0], 1e-12)),
                        2.5 * Math.sqrt(Math.max(eigen.values[1], 1e-12)),
                        2.5 * Math.sqrt(Math.max(eigen.values[2], 1e-12)));
    ellipsoid.position.copy(vector(fit.position));
    group.add(ellipsoid);
    group.add(marker(vector(fit.position), markSize, colourOf(colour)));
    return group;
  }

  // The origins where the stains separated into several; empty otherwise.
  function originsOf(dataset) { return Array.isArray(dataset.origins) && dataset.origins.length > 1 ? dataset.origins : []; }

  // Text that faces the eye at `position`, `height` metres high.
  function label(words, position, height, colour) {
    var canvas = document.createElement("canvas");
    var context = canvas.getContext("2d");
    var font = "600 48px DejaVu Sans, Arial, sans-serif";
    context.font = font;
    canvas.width = Math.ceil(context.measureText(words).width) + 16;
    canvas.height = 64;
    context.font = font;
    context.fillStyle = colour || "#d8dde6";
    context.textBaseline = "middle";
    context.fillText(words, 8, 32);
    var texture = new THREE.CanvasTexture(canvas);
    texture.minFilter = THREE.LinearFilter; // no mipmaps: the canvas keeps its size
    texture.generateMipmaps = false;
    var sprite = new THREE.Sprite(new THREE.SpriteMaterial({ map: texture, depthTest: false, transparent: true }));
    sprite.scale.set(height * canvas.width / canvas.height, height, 1);
    sprite.position.copy(position);
    return sprite;
  }

  // The axes from the grid's low corner, each named, and a bar of one metre
  // along x with its length written beside it.
  function axesAndScale(low, size) {
    var group = new THREE.Group();
    var names = ["x", "y", "z"];
    var arm = Math.max(1, Math.ceil(size * 0.25));
    var positions = [];
    for (var k = 0; k < 3; ++k) {
      var end = low.clone();
      end.setComponent(k, end.getComponent(k) + arm);
      positions.push(low.x, low.y, low.z, end.x, end.y, end.z);
      group.add(label(names[k] + " (m)", end.clone().add(new THREE.Vector3(0.06 * arm, 0.06 * arm, 0.06 * arm)), 0.08 * arm));
    }
    var geometry = new THREE.BufferGeometry();
    geometry.setAttribute("position", new THREE.Float32BufferAttribute(positions, 3));
    group.add(new THREE.LineSegments(geometry, new THREE.LineBasicMaterial({ color: 0xd8dde6 })));
    var bar = [low.x, low.y - 0.15, low.z, low.x + 1, low.y - 0.15, low.z];
    var barGeometry = new THREE.BufferGeometry();
    barGeometry.setAttribute("position", new THREE.Float32BufferAttribute(bar, 3));
    group.add(new THREE.Line(barGeometry, new THREE.LineBasicMaterial({ color: 0xffffff })));
    group.add(label("1 m", new THREE.Vector3(low.x + 0.5, low.y - 0.3, low.z), 0.08 * arm, "#ffffff"));
    return group;
  }

  function translucent(colour, opacity) {
    return new THREE.MeshLambertMaterial({ color: colour, transparent: true, opacity: opacity, depthWrite: false,
                                           side: THREE.DoubleSide });
  }

  // The layers of one dataset, by layer name.
  function datasetLayers(dataset, k, markSize) {
    var layers = {};
    var geometry = report.datasets[k];
    var several = state.datasets.length > 1;
    var fileColour = several && geometry ? geometry.colour : null;
    var origins = originsOf(dataset);
    var originColourOf = origins.length ? function (d) {
      var drop = dataset.drops[d];
      return drop && typeof drop.origin === "number" ? colours.origins[drop.origin % colours.origins.length] : null;
    } : null;
    layers.trajectories = trajectoryLines(geometry ? geometry.trajectories : [], fileColour, originColourOf);
    layers.stains = stainPoints(dataset, fileColour || colours.stains, origins.length ? colours.origins : null);
    layers.sphere = new THREE.Group();
    if (hasEstimate(dataset) && finitePoint(dataset.origin)) {
      var centre = vector(dataset.origin);
      var radius = Math.max(dataset.standardDeviation, 1e-4);
      var sphere = new THREE.Mesh(new THREE.SphereGeometry(radius, 32, 20), translucent(colourOf(colours.estimate), 0.3));
      sphere.position.copy(centre);
      layers.sphere.add(sphere);
      layers.sphere.add(marker(centre, markSize, colourOf(colours.estimate)));
    }
    layers.fit = new THREE.Group();
    var fit = fitOf(dataset);
    var region = regionOf(fit, colours.fit, markSize);
    if (region) layers.fit.add(region);
    layers.origins = new THREE.Group();
    origins.forEach(function (origin, o) {
      var own = regionOf(origin, colours.origins[o % colours.origins.length], markSize);
      if (own) layers.origins.add(own);
    });
    // The speed profile: the origin at each launch speed held, joined in order of speed.
    layers.profile = new THREE.Group();
    var profile = fit && Array.isArray(fit.speedProfile)
      ? fit.speedProfile.filter(function (p) { return finitePoint(p.position); })
                        .sort(function (a, b) { return a.speed - b.speed; }) : [];
    if (profile.length >= 2) {
      var along = [];
      profile.forEach(function (p) { along.push(p.position[0], p.position[1], p.position[2]); });
      var profileGeometry = new THREE.BufferGeometry();
      profileGeometry.setAttribute("position", new THREE.Float32BufferAttribute(along, 3));
      layers.profile.add(new THREE.Line(profileGeometry, new THREE.LineBasicMaterial({ color: colourOf(colours.fit) })));
      profile.forEach(function (p) { layers.profile.add(marker(vector(p.position), 0.4 * markSize, colourOf(colours.fit))); });
    }
    layers.straight = new THREE.Group();
    if (dataset.straightLine && finitePoint(dataset.straightLine.position))
      layers.straight.add(cross(vector(dataset.straightLine.position), 2 * markSize, colourOf(colours.straightLine)));
    layers.truth = new THREE.Group();
    if (dataset.truth && finitePoint(dataset.truth.source))
      layers.truth.add(cross(vector(dataset.truth.source), 2.5 * markSize, colourOf(colours.truth)));
    return layers;
  }

  // What the view frames: the stains, the estimates and the sources, and
  // with `withTrajectories` the trajectories too ("Frame all").
  function sceneBox(withTrajectories) {
    var box = new THREE.Box3();
    state.datasets.forEach(function (dataset, k) {
      dataset.drops.forEach(function (drop) { if (finitePoint(drop.position)) box.expandByPoint(vector(drop.position)); });
      var geometry = report.datasets[k];
      if (withTrajectories) {
        (geometry ? geometry.trajectories : []).forEach(function (trajectory) {
          for (var i = 0; i + 2 < trajectory.points.length; i += 3)
            box.expandByPoint(new THREE.Vector3(trajectory.points[i], trajectory.points[i + 1], trajectory.points[i + 2]));
        });
      }
      if (hasEstimate(dataset) && finitePoint(dataset.origin)) box.expandByPoint(vector(dataset.origin));
      var fit = fitOf(dataset);
      if (fit && finitePoint(fit.position)) box.expandByPoint(vector(fit.position));
      originsOf(dataset).forEach(function (origin) { if (finitePoint(origin.position)) box.expandByPoint(vector(origin.position)); });
      if (dataset.straightLine && finitePoint(dataset.straightLine.position)) box.expandByPoint(vector(dataset.straightLine.position));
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
    // The page holds the view's frame, caption and legend; the script draws
    // into the frame and puts the toolbar before it.
    var frame = document.getElementById("view3d-frame");
    var picture = document.getElementById("view3d-picture");
    var needsScript = document.getElementById("view3d-needs-script");
    if (needsScript) needsScript.remove();
    var toolbar = element("div", { "class": "toolbar" });
    frame.parentNode.insertBefore(toolbar, frame);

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

    var box = sceneBox(false);
    var size = box.getSize(new THREE.Vector3());
    var extent = Math.max(size.x, size.y, size.z, 0.5);
    var markSize = extent * 0.008;
    var low = new THREE.Vector3(Math.floor(Math.min(box.min.x, 0)), Math.floor(Math.min(box.min.y, 0)), Math.floor(Math.min(box.min.z, 0)));
    var high = new THREE.Vector3(Math.ceil(box.max.x), Math.ceil(box.max.y), Math.ceil(box.max.z));

    var shared = { grid: metreGrid(0, 1, 2, low.z, low, high), walls: new THREE.Group(), axes: axesAndScale(low, extent) };
    stainWalls(box).forEach(function (wall) { shared.walls.add(wallPlane(wall, low, high)); });
    scene.add(shared.grid);
    scene.add(shared.walls);
    scene.add(shared.axes);

    var perDataset = state.datasets.map(function (dataset, k) {
      var layers = datasetLayers(dataset, k, markSize);
      var group = new THREE.Group();
      Object.keys(layers).forEach(function (name) { group.add(layers[name]); });
      scene.add(group);
      return { group: group, layers: layers };
    });

    var everything = sceneBox(true);
    var farthest = Math.max(extent, everything.getSize(new THREE.Vector3()).length());
    var camera = new THREE.PerspectiveCamera(40, 1, extent * 0.01, farthest * 100);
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
    camera.position.copy(centre).add(away.normalize().multiplyScalar(extent * 2.4));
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
    // Frame all: the trajectories too, seen from the same side.
    var frameAll = element("button", { type: "button", id: "view3d-frame-all", text: "Frame all" });
    frameAll.addEventListener("click", function () {
      var whole = everything.getCenter(new THREE.Vector3());
      var reach = Math.max(everything.getSize(new THREE.Vector3()).length(), 0.5);
      var from = camera.position.clone().sub(controls.target).normalize();
      controls.target.copy(whole);
      camera.position.copy(whole).add(from.multiplyScalar(reach * 1.4));
      controls.update();
      render();
    });
    toolbar.appendChild(frameAll);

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
    var swatches = { stains: colours.stains, sphere: colours.estimate, fit: colours.fit, profile: colours.fit,
                     origins: colours.origins[0],
                     straight: colours.straightLine,
                     truth: colours.truth };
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

  Array.prototype.forEach.call(document.querySelectorAll("table.sortable"), makeSortable);
  buildView3d();
  document.body.setAttribute("data-ready", "1");
})();
