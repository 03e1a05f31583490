#!/usr/bin/python3
# Makes the DXF fixtures of the document tests with Debian's python3-ezdxf
# (run with /usr/bin/python3 from this folder) and writes beside each what
# ezdxf itself reads from it, so the tests compare our model with an
# independent reader.
import os
import random

import ezdxf
from ezdxf.math import OCS, Vec3

HERE = os.path.dirname(os.path.abspath(__file__))


def num(v):
    return repr(float(v))


def vec(v):
    v = Vec3(v)
    return ','.join(num(c) for c in (v.x, v.y, v.z))


def describe(e):
    """One line per entity: type, layer, colour and the values that matter."""
    t = e.dxftype()
    d = e.dxf
    out = [t, 'layer=' + d.layer, 'color=' + str(d.color)]
    if t == 'LINE':
        out += ['p=' + vec(d.start), 'p2=' + vec(d.end), 'thickness=' + num(d.thickness)]
    elif t == 'CIRCLE':
        out += ['p=' + vec(d.center), 'radius=' + num(d.radius), 'extrusion=' + vec(d.extrusion)]
    elif t == 'ARC':
        out += ['p=' + vec(d.center), 'radius=' + num(d.radius),
                'start=' + num(d.start_angle), 'end=' + num(d.end_angle),
                'extrusion=' + vec(d.extrusion)]
    elif t == 'LWPOLYLINE':
        pts = list(e.get_points('xyseb'))
        out += ['closed=' + str(int(e.closed)), 'elevation=' + num(d.elevation),
                'count=' + str(len(pts)),
                'startwidth=' + num(pts[0][2]), 'endwidth=' + num(pts[0][3])]
        out += ['v%d=%s,%s,%s' % (i, num(x), num(y), num(b)) for i, (x, y, s, w, b) in enumerate(pts)]
    elif t == 'POLYLINE':
        vs = list(e.vertices)
        out += ['closed=' + str(int(e.is_closed)), 'count=' + str(len(vs))]
        out += ['v%d=%s,%s,%s' % (i, num(v.dxf.location.x), num(v.dxf.location.y), num(v.dxf.bulge))
                for i, v in enumerate(vs)]
    elif t == 'TEXT':
        out += ['text=' + d.text, 'p=' + vec(d.insert)]
    elif t == 'INSERT':
        out += ['block=' + d.name, 'p=' + vec(d.insert), 'rotation=' + num(d.rotation),
                'columns=' + str(d.column_count), 'rows=' + str(d.row_count),
                'colspacing=' + num(d.column_spacing), 'rowspacing=' + num(d.row_spacing)]
    return ' '.join(out)


def entities():
    doc = ezdxf.new('R2000')
    doc.layers.add('GREEN', color=3)
    doc.layers.add('Red', color=1)
    msp = doc.modelspace()
    msp.add_line((1.5, 2, 0), (101.25, -3, 0.5), dxfattribs={'layer': 'GREEN', 'thickness': -5})
    msp.add_circle((10, 20), 1, dxfattribs={'layer': 'RED', 'color': 0})
    msp.add_arc((30, 40), 5, 30, 120, dxfattribs={'extrusion': (0, 0, -1)})
    msp.add_lwpolyline([(0, 0, 2, 3, 0), (100, 0, 0, 0, 1), (100, 50, 0, 0, 0), (0, 50, 0, 0, -0.5)],
                       format='xyseb', close=True,
                       dxfattribs={'layer': 'GREEN', 'color': 5, 'elevation': 4})
    msp.add_polyline2d([(0, 0), (10, 0), (10, 10)], close=True, dxfattribs={'layer': 'NOWHERE'})
    msp.add_text('  Panel 1 ', dxfattribs={'insert': (5, 6), 'height': 2.5, 'layer': 'Red'})
    blk = doc.blocks.new('HOLE', base_point=(1, 1))
    blk.add_circle((1, 1), 4)
    blk.add_line((0, 0), (10, 0), dxfattribs={'layer': 'GREEN'})
    blk.add_attdef('TAG', (0, 0))
    ins = msp.add_blockref('HOLE', (100, 200))
    ins.dxf.column_count = 3
    ins.dxf.row_count = 2
    ins.dxf.column_spacing = 10
    ins.dxf.row_spacing = 20
    tagged = msp.add_blockref('HOLE', (-50, 0), dxfattribs={'rotation': 90})
    tagged.add_attrib('TAG', 'first', (0, 0))
    tagged.add_attrib('TAG', 'second', (0, 5))
    msp.add_line((0, 0), (0, 7), dxfattribs={'color': 256})
    name = os.path.join(HERE, 'entities.dxf')
    doc.saveas(name)
    # Comment groups in the header, between sections and inside an entity.
    with open(name, 'r', newline='') as f:
        lines = f.read().split('\n')
    out = []
    for i, line in enumerate(lines):
        out.append(line)
        if line.strip() == 'CIRCLE' and lines[i - 1].strip() == '0':
            out += ['999', 'a comment inside an entity']
        if line.strip() == 'ENDSEC':
            out += ['999', 'a comment between sections']
    out = ['999', 'made by make_fixtures.py'] + out
    with open(name, 'w', newline='') as f:
        f.write('\n'.join(out))
    check = ezdxf.readfile(name)
    with open(os.path.join(HERE, 'entities.txt'), 'w', newline='\n') as f:
        for e in check.modelspace():
            f.write(describe(e) + '\n')


def ocs_cases():
    """Random unit normals and points with ezdxf's entity-to-world mapping."""
    rng = random.Random(28)
    with open(os.path.join(HERE, 'ocs.txt'), 'w', newline='\n') as f:
        f.write('# nx ny nz px py pz wx wy wz\n')
        normals = [Vec3(0, 0, -1), Vec3(1, 0, 0), Vec3(0.01, 0.01, 1).normalize(),
                   Vec3(0.01, -0.01, -1).normalize(), Vec3(1 / 64, 0, 1).normalize()]
        while len(normals) < 40:
            n = Vec3(rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1))
            if n.magnitude > 0.1:
                normals.append(n.normalize())
        for n in normals:
            p = Vec3(rng.uniform(-500, 500), rng.uniform(-500, 500), rng.uniform(-50, 50))
            w = OCS(n).to_wcs(p)
            f.write(' '.join(num(c) for c in (n.x, n.y, n.z, p.x, p.y, p.z, w.x, w.y, w.z)) + '\n')


if __name__ == '__main__':
    entities()
    ocs_cases()
