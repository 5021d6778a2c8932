#!/usr/bin/env bash
# Checks of the SVG side against two npm packages, outside ./test (they need npm and
# the network once): the path-data parser against svgpath on a table of paths, and the
# written SVG files drawn by resvg against the program's own drawing.
#   scripts/svg_npm_checks.sh            (after a build into ./build or $TM_BUILD_DIR)
# The packages go into $TM_NPM_DIR (default build/npm-tools); the files compared stay in
# build/svg-renders.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TM_BUILD_DIR:-$here/build}"
tools="${TM_NPM_DIR:-$build/npm-tools}"
renders="$build/svg-renders"
tests="$build/tests/vector/test_vector"
if ! command -v npm > /dev/null; then
  echo "svg_npm_checks: npm is not installed" >&2
  exit 2
fi
[ -x "$tests" ] || { echo "svg_npm_checks: build test_vector first ($tests)" >&2; exit 2; }
mkdir -p "$tools"
if [ ! -x "$tools/node_modules/.bin/resvg-js" ] || [ ! -d "$tools/node_modules/svgpath" ]; then
  (cd "$tools" && npm install --no-audit --no-fund --silent svgpath @resvg/resvg-js-cli)
fi

# 1. Path data: what svgpath makes of each path, in the form the test prints (absolute
#    M, L and C; a close adds the line back to the start when not there, and a drawing
#    command after a close starts at the subpath's start).
table="$build/svgpath-table.txt"
NODE_PATH="$tools/node_modules" node - "$table" <<'JS'
const svgpath = require('svgpath');
const fs = require('fs');
const paths = [
  'M10 20L30 20L20 35Z', 'm10 20l20 0l-10 15z', 'M10,20 30,20 20,35', 'm10 20 20 0 -10 15', 'M0 0H10V5H0',
  'M1 1h10v5h-10', 'M0 0C1 2 3 4 5 6', 'M0 0c1 2 3 4 5 6 1 1 2 2 3 3', 'M0 0C1 2 3 4 5 6S9 10 11 12',
  'M0 0S9 10 11 12', 'M0 0Q3 6 6 0', 'M0 0Q3 6 6 0T12 0', 'M0 0q3 6 6 0t6 0', 'M0 0T6 0', 'M1.5.5.25-.75',
  'M1e1 2E-1l1e+1,0', 'M0 0L10 0ZL0 10Z', 'M0 0L10 0Zm5 5l1 0', 'M0 0L10 0L10', 'M0 0L10 0X20 20',
  'M0 0A0 5 0 0 1 10 0', 'M0 0A5 5 0 0 1 10 0', 'M0 0a5 5 0 0 0 10 0', 'M0 0A1 1 0 0110 0',
  'M0 0A5 5 0 0 1 5 -5', 'M0 0A5 5 0 1 0 5 -5', 'M10 10A20 10 30 1 1 40 30', 'M10 10a20 10 -45 0 0 30 5z',
  'M5 5a10 10 0 1 0 0.01 0', 'M0 0A2 1 90 0 1 10 10', 'M10 10h5v5H10zm20 0c1 2 3 4 5 6s7 8 9 10q1 2 3 4t5 6z',
  'M3,3 l4,-2 -1,5 z m2,2 c1,1 2,2 3,0 s2,-3 4,-1', 'M0,0 Q10,10 20,0 T40,0 T60,0', 'M100,200 C100,100 250,100 250,200 S400,300 400,200',
];
const num = v => { const r = Math.round(v * 1000) / 1000; return String(r === 0 ? 0 : r); };
const lines = [];
for (const d of paths) {
  const p = svgpath(d).abs().unshort().unarc();
  const out = [];
  let cx = 0, cy = 0, sx = 0, sy = 0, closed = false;
  p.iterate((s, i, x, y) => {
    const c = s[0];
    if (c !== 'M' && closed) { out.push('M' + num(sx) + ',' + num(sy)); }
    closed = false;
    switch (c) {
      case 'M': out.push('M' + num(s[1]) + ',' + num(s[2])); cx = sx = s[1]; cy = sy = s[2]; break;
      case 'L': out.push('L' + num(s[1]) + ',' + num(s[2])); cx = s[1]; cy = s[2]; break;
      case 'H': out.push('L' + num(s[1]) + ',' + num(cy)); cx = s[1]; break;
      case 'V': out.push('L' + num(cx) + ',' + num(s[1])); cy = s[1]; break;
      case 'C': out.push('C' + num(s[1]) + ',' + num(s[2]) + ' ' + num(s[3]) + ',' + num(s[4]) + ' ' + num(s[5]) + ',' + num(s[6]));
        cx = s[5]; cy = s[6]; break;
      case 'Q': {
        const k = 2 / 3;
        out.push('C' + num(cx + (s[1] - cx) * k) + ',' + num(cy + (s[2] - cy) * k) + ' ' + num(s[3] + (s[1] - s[3]) * k) + ',' +
                 num(s[4] + (s[2] - s[4]) * k) + ' ' + num(s[3]) + ',' + num(s[4]));
        cx = s[3]; cy = s[4]; break;
      }
      case 'Z': case 'z':
        if (cx !== sx || cy !== sy) out.push('L' + num(sx) + ',' + num(sy));
        cx = sx; cy = sy; closed = true; break;
    }
  });
  lines.push(d + '\t' + out.join(' '));
}
fs.writeFileSync(process.argv[2], lines.join('\n') + '\n');
JS
echo "== path data against svgpath"
TM_SVGPATH_TABLE="$table" QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter=SvgPathData.AgainstSvgpathTable | grep -E '^\[ svgpath|^\[  (PASSED|FAILED)|Failure|ours:|svgpath:' || true

# 2. Written files drawn by resvg: the test writes them (and the program's drawings),
#    resvg draws them, the test compares.
echo "== written files drawn by resvg"
rm -rf "$renders"
TM_SVG_RENDER_DIR="$renders" QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter=SvgRenderers.* > /dev/null || true
for svg in "$renders"/*.svg; do
  "$tools/node_modules/.bin/resvg-js" "$svg" "${svg%.svg}.resvg.png" > /dev/null 2>&1
done
TM_SVG_RENDER_DIR="$renders" QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter=SvgRenderers.* |
  grep -E '^\[ (rsvg|resvg) |^\[  (PASSED|FAILED)|Failure' || true
