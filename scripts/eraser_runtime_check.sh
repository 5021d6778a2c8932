#!/usr/bin/env bash
# Checks the smart eraser's neural back end against a real ONNX Runtime (not part of
# ./test: it needs the npm registry). The runtime library comes from the npm package
# onnxruntime-node (installed without its install scripts); a tiny model is made
# here with Debian's python3-onnx: inputs "image" (uint8 [1,3,H,W]) and "mask"
# (uint8 [1,1,H,W], 255 = keep), output "result" (uint8 [1,3,H,W]) = the image where
# the mask keeps it and mid-grey (128) in the holes, built from Cast, Mul and Add.
# Both go into a temporary program folder (model in EraserNN/, library beside the
# program); the harness's --check-runtime runs the back end there, proving the
# table slots, the tensor shapes and the mask's polarity. Then a model file the
# runtime rejects takes the error path (error message, status and object releases).
#   scripts/eraser_runtime_check.sh [build dir] [folder to keep the program folder in]
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$src/build}"
keep="${2:-}"
ORT_VERSION=1.30.0

if ! /usr/bin/python3 -c "import onnx" 2>/dev/null; then
  apt-get install -y python3-onnx >/dev/null
fi
cmake --build "$build" --target smart_erase_harness >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
( cd "$work" && npm install --silent --no-audit --no-fund --ignore-scripts "onnxruntime-node@$ORT_VERSION" >/dev/null )
lib="$work/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1"
[ -f "$lib" ] || { echo "no libonnxruntime.so.1 in onnxruntime-node@$ORT_VERSION" >&2; exit 1; }

program="${keep:-$work/program}"
mkdir -p "$program/EraserNN"
chmod 755 "$program" "$program/EraserNN"
install -m 644 "$lib" "$program/libonnxruntime.so.1"
/usr/bin/python3 - "$program/EraserNN/migan_pipeline_v2.onnx" <<'PY'
import sys
import onnx
from onnx import TensorProto, helper

def const(name, value):
    return helper.make_node("Constant", [], [name], value=helper.make_tensor(name + "_v", TensorProto.FLOAT, [], [value]))

nodes = [
    helper.make_node("Cast", ["image"], ["image_f"], to=TensorProto.FLOAT),
    helper.make_node("Cast", ["mask"], ["mask_f"], to=TensorProto.FLOAT),
    const("inv255", 1.0 / 255.0), const("minus128", -128.0), const("plus128", 128.0),
    helper.make_node("Mul", ["mask_f", "inv255"], ["keep"]),            # 1 keep, 0 fill
    helper.make_node("Mul", ["image_f", "keep"], ["kept"]),
    helper.make_node("Mul", ["keep", "minus128"], ["grey_off"]),        # -128 where kept
    helper.make_node("Add", ["grey_off", "plus128"], ["grey"]),         # 128 in the holes, 0 elsewhere
    helper.make_node("Add", ["kept", "grey"], ["sum"]),
    helper.make_node("Cast", ["sum"], ["result"], to=TensorProto.UINT8),
]
graph = helper.make_graph(
    nodes, "eraser_test",
    [helper.make_tensor_value_info("image", TensorProto.UINT8, [1, 3, "H", "W"]),
     helper.make_tensor_value_info("mask", TensorProto.UINT8, [1, 1, "H", "W"])],
    [helper.make_tensor_value_info("result", TensorProto.UINT8, [1, 3, "H", "W"])])
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
model.ir_version = 7
onnx.checker.check_model(model)
onnx.save(model, sys.argv[1])
PY
chmod 644 "$program/EraserNN/migan_pipeline_v2.onnx"
"$build/bench/smart_erase_harness" --check-runtime "$program/"

rejected="$work/rejected"
mkdir -p "$rejected/EraserNN"
chmod 755 "$rejected" "$rejected/EraserNN"
install -m 644 "$lib" "$rejected/libonnxruntime.so.1"
printf 'not a model' > "$rejected/EraserNN/migan_pipeline_v2.onnx"
chmod 644 "$rejected/EraserNN/migan_pipeline_v2.onnx"
"$build/bench/smart_erase_harness" --check-runtime-rejects "$rejected/"
