#!/usr/bin/env bash
# Compares, on this machine in one go, reading generated DXF files with
# Debian's python3-ezdxf against our two DXF readers (the picture reader on
# the largest picture it takes, the document's DXF model on a 20 MB
# drawing), and evaluating the
# three-variable expression with Lua 5.4 against our expression engine.
# The fastest run of each side counts. The expression sides run in turns,
# several rounds, so that both meet the same load of a shared machine. A side
# whose tool is not installed is skipped.
#
#   bash bench/compare.sh            (build folder: build-bench, or $BUILD)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DKL_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target DxfRead_bench ScriptEngine_bench >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PICTURE="$WORK/PICTURE.DXF"
EXPRESSION='2*DX + B/3 - (DY - 10) * 0.5'

# Fastest of the repetitions (5, or $4) of one benchmark, in nanoseconds
# (column 3 is the real time, 4 the CPU time).
fastest() {
  "$1" --benchmark_filter="^$2\$" --benchmark_repetitions="${4:-5}" --benchmark_format=csv 2>/dev/null |
    awk -F, -v name="\"$2\"" -v col="$3" '
      $1 == name {
        t = $col; u = $5; gsub(/"/, "", u)
        if (u == "ms") t *= 1e6; else if (u == "us") t *= 1e3; else if (u == "s") t *= 1e9
        if (best == "" || t < best) best = t
      }
      END { print best }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

DRAWING="$WORK/DRAWING.DXF"
"$BUILD/bin/DxfRead_bench" --write-picture="$PICTURE"
"$BUILD/bin/DxfRead_bench" --write-dxf="$DRAWING"
echo "DXF picture: $(stat -c %s "$PICTURE") bytes, DXF drawing: $(stat -c %s "$DRAWING") bytes"
ours_dxf=$(fastest "$BUILD/bin/DxfRead_bench" BM_DxfLoadFromFile 3)
echo "TDxfFile::LoadFromFile (picture): $(awk -v t="$ours_dxf" 'BEGIN { printf "%.1f", t / 1e6 }') ms"
ours_nvdxf=$(fastest "$BUILD/bin/DxfRead_bench" BM_NvDxfLoadFromFile 3)
echo "nvdxf::TDxfFile::LoadFromFile (drawing): $(awk -v t="$ours_nvdxf" 'BEGIN { printf "%.1f", t / 1e6 }') ms"
if /usr/bin/python3 -c 'import ezdxf' 2>/dev/null; then
  ezdxf_read() {
    /usr/bin/python3 - "$1" <<'EOF'
import sys, time, ezdxf
best = None
for _ in range(3):
    t = time.perf_counter()
    ezdxf.readfile(sys.argv[1])
    t = time.perf_counter() - t
    best = t if best is None or t < best else best
print(best * 1e9)
EOF
  }
  ezdxf_picture=$(ezdxf_read "$PICTURE")
  ezdxf_drawing=$(ezdxf_read "$DRAWING")
  echo "ezdxf.readfile: picture $(awk -v t="$ezdxf_picture" 'BEGIN { printf "%.1f", t / 1e6 }') ms," \
    "drawing $(awk -v t="$ezdxf_drawing" 'BEGIN { printf "%.1f", t / 1e6 }') ms"
  echo "DXF read ratio (ours / ezdxf): $(ratio "$ours_dxf" "$ezdxf_picture")"
  echo "DXF document read ratio (ours / ezdxf): $(ratio "$ours_nvdxf" "$ezdxf_drawing")"
else
  echo "python3-ezdxf is not installed: DXF comparison skipped"
fi

# One Lua measurement: the fastest of three runs of 10,000,000 evaluations
# (about as long as one repetition of ours), in nanoseconds per evaluation.
lua_once() {
  lua5.4 - <<EOF
DX = 1200; B = 600; DY = 300
local f = load("return $EXPRESSION")
local n, best = 10000000, nil
for _ = 1, 3 do
  local t = os.clock()
  for _ = 1, n do f() end
  t = (os.clock() - t) / n * 1e9
  if best == nil or t < best then best = t end
end
print(best)
EOF
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }

have_lua=0
command -v lua5.4 >/dev/null && have_lua=1
ours_expr="" lua_expr="" rounds=""
for round in 1 2 3 4 5 6; do
  o=$(fastest "$BUILD/bin/ScriptEngine_bench" BM_EvaluateThreeVariables 4 3)
  ours_expr=$(smaller "$o" "$ours_expr")
  if [ "$have_lua" = 1 ]; then
    l=$(lua_once)
    lua_expr=$(smaller "$l" "$lua_expr")
    rounds="$rounds $(ratio "$o" "$l")"
  fi
done
echo "Evaluate('$EXPRESSION'): $(awk -v t="$ours_expr" 'BEGIN { printf "%.1f", t }') ns"
if [ "$have_lua" = 1 ]; then
  echo "Lua 5.4: $(awk -v t="$lua_expr" 'BEGIN { printf "%.1f", t }') ns"
  echo "Expression ratio per round (ours / Lua 5.4):$rounds"
  echo "Expression ratio (ours / Lua 5.4): $(ratio "$ours_expr" "$lua_expr")"
else
  echo "lua5.4 is not installed: expression comparison skipped"
fi
