#!/usr/bin/python3
"""Writes the DXF stain fixtures with a real DXF writer (Debian's python3-ezdxf).

Each stain is a two-vertex 3D polyline: the first vertex lies back along the
drop's flight, the second on the stain. Run once; the files are committed.
"""
import os
import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))

# (label, first vertex, second vertex): flights toward a source near (1, 0, 1.5)
STAINS = [
    ("A", (0.2, 0.0, 1.4), (0.0, 0.0, 1.0)),
    ("A", (0.2, 0.3, 1.2), (0.0, 0.5, 0.8)),
    ("B", (0.3, -0.2, 1.5), (0.0, -0.5, 1.2)),
    ("C", (0.1, 0.1, 0.3), (0.0, 0.0, 0.0)),
]


def build(doc):
    msp = doc.modelspace()
    for label, first, second in STAINS:
        # The reader takes a label's letter from the second line after "TEXT":
        # without handles that is the entity's layer, so each label has a layer
        # named after it.
        msp.add_text(label, dxfattribs={"insert": second, "height": 0.02, "layer": label})
        msp.add_polyline3d([first, second])
    return doc


def main():
    # R12 as ezdxf writes it by default: every entity carries a handle (group 5),
    # and every vertex has a handle and flags (group 70) around its coordinates.
    build(ezdxf.new("R12")).saveas(os.path.join(HERE, "ezdxf_r12_handles.gorixdxf"))
    # R12 without handles: the layer (group 8) is the only group before the coordinates.
    doc = build(ezdxf.new("R12"))
    doc.header["$HANDLING"] = 0
    path = os.path.join(HERE, "ezdxf_r12_no_handles.gorixdxf")
    doc.saveas(path)
    # The same drawing selecting the polylines labelled A and C, through a DXF
    # comment (group 999) whose text is the selection line.
    with open(path) as f:
        drawing = f.read()
    with open(os.path.join(HERE, "ezdxf_r12_select_AC.gorixdxf"), "w") as f:
        f.write("999\nUSELINES AC\n" + drawing)


if __name__ == "__main__":
    main()
