#!/usr/bin/env bash
# Runs every benchmark once and writes the table of docs/performance.md from that run:
#   - through the bundle: process() per stereo frame of the built VST3 next to the SDK's
#     again-sampleaccurate (and, with --baseline, the bundle of an earlier commit), and the time
#     from creating an instance to its first processed block;
#   - in-process: the engine with each instruction set and processBlock, stereo and mono, in
#     blocks of 32 to 2048 (Google Benchmark);
#   - the editor: open to first paint, and CPU while open with both meters moving (under Xvfb);
#   - the sine against std::sin on 10^8 phases;
#   - vyx-host rendering a 2-hour 96 kHz stereo WAV: its peak resident memory and its time.
# The machine is shared: run it under the build lock,
#   flock /tmp/vyx-build.lock bash scripts/bench.sh [--baseline GIT-REF] [--output FILE]
# It builds in build-bench/ without the developer checks, as the plug-in ships.
setupOptions=(--for-tests)
source "$(dirname "$0")/common.sh"

baseline=""
output="$projectRoot/docs/performance.md"
while [ $# -gt 0 ]; do
    case "$1" in
        --baseline) baseline="$2"; shift 2 ;;
        --output) output="$2"; shift 2 ;;
        *) echo "usage: bench.sh [--baseline GIT-REF] [--output FILE]" >&2; exit 2 ;;
    esac
done

command -v python3 >/dev/null || { echo "bench.sh needs python3 to write the table" >&2; exit 1; }

buildDir="${VYX_BENCH_BUILD_DIR:-$projectRoot/build-bench}"
configure "$buildDir" -DVYX_DEVELOPER_CHECKS=OFF -DBUILD_TESTING=OFF -DVYX_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$buildDir" -j"$jobs" --target VyxTremolo_VST3 engine_benchmarks bundle_benchmark editor_benchmark sine_sweep vyx-host

results="$buildDir/bench-results"
rm -rf "$results" && mkdir -p "$results"
cacheRoot="${VYX_CACHE_DIR:-$HOME/.cache/vyx-tremolo}"
again="$cacheRoot/vst3sdk/build-examples/VST3/Release/again-sampleaccurate.vst3"
bundles=("again-sampleaccurate=$again" "VYX TREMOLO=$(bundlePath "$buildDir")")

#==============================================================================
# An earlier commit's bundle and processBlock benchmark, built from a copy of that commit (with
# today's processBlock benchmark, which needs nothing but the processor's public interface).
if [ -n "$baseline" ]; then
    baselineRev=$(git -C "$projectRoot" rev-parse --short "$baseline")
    baselineTree="$buildDir/baseline-$baselineRev"
    if [ ! -f "$baselineTree/build/bundle-path.txt" ]; then
        rm -rf "$baselineTree" && mkdir -p "$baselineTree"
        git -C "$projectRoot" archive "$baseline" | tar -x -C "$baselineTree"
        cp "$projectRoot/benchmarks/ProcessBlockBenchmark.cpp" "$projectRoot/benchmarks/BenchmarkInput.h" "$baselineTree/benchmarks/"
        printf 'find_package (benchmark REQUIRED)\nadd_executable (engine_benchmarks ProcessBlockBenchmark.cpp)\ntarget_link_libraries (engine_benchmarks PRIVATE VyxTremolo benchmark::benchmark)\n' \
            >"$baselineTree/benchmarks/CMakeLists.txt"
        cmake -S "$baselineTree" -B "$baselineTree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
              -DVYX_DEVELOPER_CHECKS=OFF -DBUILD_TESTING=OFF -DVYX_BUILD_BENCHMARKS=ON >/dev/null
    fi
    cmake --build "$baselineTree/build" -j"$jobs" --target VyxTremolo_VST3 engine_benchmarks
    bundles+=("VYX TREMOLO before ($baselineRev)=$(cat "$baselineTree/build/bundle-path.txt")")
fi

#==============================================================================
echo "== through the bundle"
"$buildDir/benchmarks/bundle_benchmark" --blocks 32,64,128,512,2048 --trials 15 --json "$results/bundle.json" "${bundles[@]}"

echo "== in-process"
"$buildDir/benchmarks/engine_benchmarks" --benchmark_min_time=0.2 --benchmark_format=console \
    --benchmark_out="$results/inprocess.json" --benchmark_out_format=json
if [ -n "$baseline" ]; then
    "$baselineTree/build/benchmarks/engine_benchmarks" --benchmark_min_time=0.2 \
        --benchmark_out="$results/inprocess-before.json" --benchmark_out_format=json
fi

echo "== editor, at scale 1 and at scale 2"
xvfb-run -a -s "-screen 0 1024x768x24" "$buildDir/benchmarks/editor_benchmark" --seconds 10 --json "$results/editor.json"
xvfb-run -a -s "-screen 0 1280x1024x24" "$buildDir/benchmarks/editor_benchmark" --seconds 10 --scale 2 --json "$results/editor-2x.json"

echo "== where the editor's idle time goes (callgrind, the message thread while idle)"
if command -v valgrind >/dev/null; then
    xvfb-run -a -s "-screen 0 1024x768x24" valgrind --tool=callgrind --collect-atstart=no "--toggle-collect=*runMessageLoop*" \
        --callgrind-out-file="$results/editor.callgrind" "$buildDir/benchmarks/editor_benchmark" --seconds 3 >/dev/null 2>&1 || true
    callgrind_annotate --inclusive=yes "$results/editor.callgrind" >"$results/editor-profile.txt" 2>/dev/null || true
fi

echo "== sine sweep"
"$buildDir/benchmarks/sine_sweep" 100000000 | tee "$results/sweep.txt"

echo "== vyx-host rendering a long file"
python3 - "$buildDir/tools/vyx-host" "$(bundlePath "$buildDir")" "$results" <<'PYTHON'
import json, math, os, struct, subprocess, sys, time

tool, bundle, results = sys.argv[1:4]
rate, seconds, channels = 96000, 7200, 2
source, rendered = os.path.join (results, "long.wav"), os.path.join (results, "long-out.wav")

# 16-bit stereo: 440 Hz left and 660 Hz right, whole cycles in each second, so one second repeats.
second = bytearray()
for i in range (rate):
    second += struct.pack ("<hh", int (16000 * math.sin (2 * math.pi * 440 * i / rate)), int (16000 * math.sin (2 * math.pi * 660 * i / rate)))
size = len (second) * seconds
with open (source, "wb") as f:
    f.write (b"RIFF" + struct.pack ("<I", 36 + size) + b"WAVEfmt " + struct.pack ("<IHHIIHH", 16, 1, channels, rate, rate * 4, 4, 16))
    f.write (b"data" + struct.pack ("<I", size))
    for _ in range (seconds):
        f.write (second)

start = time.monotonic()
process = subprocess.Popen ([tool, "render", bundle, source, rendered], stdout = subprocess.DEVNULL)
_, status, usage = os.wait4 (process.pid, 0)
elapsed = time.monotonic() - start
json.dump ({ "inputBytes": os.path.getsize (source), "outputBytes": os.path.getsize (rendered) if os.path.exists (rendered) else 0,
             "seconds": elapsed, "maxResidentKiB": usage.ru_maxrss, "exit": os.waitstatus_to_exitcode (status) },
           open (os.path.join (results, "long-render.json"), "w"))
os.remove (source)
os.path.exists (rendered) and os.remove (rendered)
PYTHON

#==============================================================================
mkdir -p "$(dirname "$output")"
python3 - "$results" "$output" "$(git -C "$projectRoot" rev-parse --short HEAD)" "$baseline" <<'PYTHON'
import json, os, platform, re, sys, datetime

results, output, revision, baseline = sys.argv[1:5]
load = lambda name: json.load (open (os.path.join (results, name)))

cpu = {}
for line in open ("/proc/cpuinfo"):
    key, _, value = line.partition (":")
    cpu.setdefault (key.strip(), value.strip())
flags = set (cpu.get ("flags", "").split())
simd = ", ".join (f for f in ("sse2", "avx2", "fma", "avx512f") if f in flags)

lines = []
out = lines.append
out ("# Performance")
out ("")
out ("Produced by `scripts/bench.sh` from one run on %s (commit %s%s)." % (datetime.date.today().isoformat(), revision,
     ", compared with %s" % baseline if baseline else ""))
out ("")
out ("Machine: %s (family %s, model %s), %d cores shared with other jobs, %s; Linux %s. The engine runs the "
     "fastest build of its inner loops the processor has (AVX-512, else AVX2 with FMA, else SSE2)." %
     (cpu.get ("model name", "?"), cpu.get ("cpu family", "?"), cpu.get ("model", "?"), os.cpu_count(), simd, platform.release()))
out ("")

#------------------------------------------------------------------------------
bundle = load ("bundle.json")
blocks = sorted (bundle[0]["process"].keys(), key = int)
out ("## Through the bundle")
out ("")
out ("`bundle_benchmark`: each bundle loaded by the host library and driven through IAudioProcessor::process "
     "(stereo, 48 kHz, default parameters, fresh input every block), in turns; CPU time of the audio thread per "
     "stereo frame, median of 15 trials, and the ratio to again-sampleaccurate (a plain gain, the floor for any effect).")
out ("")
out ("| bundle | " + " | ".join ("%s frames: ns (ratio)" % b for b in blocks) + " |")
out ("|---|" + "---|" * len (blocks))
for b in bundle:
    out ("| %s | " % b["bundle"] + " | ".join ("%.2f (%.2f×)" % (b["process"][k]["nsPerFrame"], b["process"][k]["ratio"]) for k in blocks) + " |")
out ("")
out ("| bundle | module load, ms | first instance to first block, ms | later instances, median, ms |")
out ("|---|---|---|---|")
for b in bundle:
    out ("| %s | %.2f | %.2f | %.2f |" % (b["bundle"], b["loadMs"], b["firstInstanceToFirstBlockMs"], b["instanceToFirstBlockMs"]))
out ("")

#------------------------------------------------------------------------------
def perFrame (benchmarks):
    table = {}
    for b in benchmarks:
        if b.get ("error_occurred") or "ns_per_frame" not in b:
            continue
        m = re.match (r"(\w+)/channels:(\d)/block:(\d+)", b["name"])
        if m:
            table[(m.group (1), int (m.group (2)), int (m.group (3)))] = b["ns_per_frame"] * 1e9 if b["ns_per_frame"] < 1e-3 else b["ns_per_frame"]
    return table

inprocess = load ("inprocess.json")
table = perFrame (inprocess["benchmarks"])
before = perFrame (load ("inprocess-before.json")["benchmarks"]) if os.path.exists (os.path.join (results, "inprocess-before.json")) else {}
sizes = [32, 64, 128, 512, 2048]
rows = [("processBlock", "processBlock, 5 Hz, depth 60 %, stereo 50 %", table)]
if before:
    rows.append (("processBlock", "processBlock before (%s)" % baseline, before))
rows += [("processBlockDefaults", "processBlock, default parameters (stereo 0 %: one gain for both)", table),
         ("engineAvx512", "engine, AVX-512", table), ("engineAvx2", "engine, AVX2 + FMA", table),
         ("engineSse2", "engine, SSE2", table), ("enginePortable", "engine, portable C++", table),
         ("formulaOneSampleAtATime", "the formula one sample at a time, as before the engine", table),
         ("inputCopyOnly", "copying the fresh input alone (in every figure above)", table)]

out ("## In-process")
out ("")
out ("`engine_benchmarks` (Google Benchmark; CPU %s MHz as the library reports it, load average %s when it started): "
     "nanoseconds per frame (one sample of each channel), fresh input copied in every iteration." %
     (inprocess["context"].get ("mhz_per_cpu", "?"), ", ".join ("%.2f" % x for x in inprocess["context"].get ("load_avg", []))))
out ("")
for channels, title in ((2, "Stereo"), (1, "Mono")):
    out ("%s:" % title)
    out ("")
    out ("| | " + " | ".join (str (s) for s in sizes) + " |")
    out ("|---|" + "---|" * len (sizes))
    for name, label, source in rows:
        cells = [source.get ((name, channels, s)) for s in sizes]
        if any (c is not None for c in cells):
            out ("| %s | " % label + " | ".join ("%.2f" % c if c is not None else "" for c in cells) + " |")
    out ("")

pieces = {b["name"]: b for b in inprocess["benchmarks"]}
sines = [(b["label"], b["ns_per_frame"]) for b in inprocess["benchmarks"] if b["name"].startswith ("sineOnly") and not b.get ("error_occurred")]
if sines:
    out ("Where the engine's time goes: the sine alone, per value (float (sin (2 pi phase)) with its check): " +
         ", ".join ("%s %.2f ns" % s for s in sines) + ".")
    out ("")

#------------------------------------------------------------------------------
editor = load ("editor.json")
editor2 = load ("editor-2x.json")
out ("## The editor")
out ("")
out ("`editor_benchmark` under Xvfb, in-process, while a 440 Hz tone plays through processBlock in real time, at the")
out ("content scale of a host on an ordinary screen (1: 530 x 400 pixels) and on a high-density one (2: 1060 x 800):")
out ("")
out ("| | scale 1 | scale 2 |")
out ("|---|---|---|")
out ("| editor open to first paint, first in the process | %.1f ms | %.1f ms |" % (editor["firstOpenToFirstPaintMs"], editor2["firstOpenToFirstPaintMs"]))
out ("| editor open to first paint, later (median of 4) | %.1f ms | %.1f ms |" % (editor["openToFirstPaintMs"], editor2["openToFirstPaintMs"]))
out ("| idle with both meters moving, message thread | %.2f %% of a core | %.2f %% of a core |" % (editor["idleMessageThreadPercent"], editor2["idleMessageThreadPercent"]))
out ("| idle, whole process less the audio thread | %.2f %% of a core | %.2f %% of a core |" % (editor["idleProcessPercent"], editor2["idleProcessPercent"]))
out ("| idle, the X server (Xvfb) | %.2f %% of a core | %.2f %% of a core |" % (editor["idleXServerPercent"], editor2["idleXServerPercent"]))
out ("| window paints | %.1f per second | %.1f per second |" % (editor["paintsPerSecond"], editor2["paintsPerSecond"]))
out ("")

profile = os.path.join (results, "editor-profile.txt")
if os.path.exists (profile):
    wanted = [("ComponentPeer::handlePaint", "all painting"),
              ("TremoloEditor::paint", "TremoloEditor::paint (the background under each meter, from its image or its plain colour)"),
              ("fillAllWithGradient", "  of which the radial gradient"),
              ("MeterComponent::paint", "MeterComponent::paint (both meters)"),
              ("Graphics::fillRoundedRectangle", "  of which the rounded rectangles (paths)"),
              ("MeterComponent::timerCallback", "MeterComponent::timerCallback (level reading, repaint requests)")]
    found = []
    for key, label in wanted:
        for line in open (profile):
            m = re.match (r"\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+\S*" + re.escape (key) + r"\(", line)
            if m:
                found.append ((label, float (m.group (2))))
                break
    if found:
        out ("Where the message thread's time goes while idle (callgrind, instructions, inclusive, a 3 s run):")
        out ("")
        out ("| | share |")
        out ("|---|---|")
        for label, share in found:
            out ("| %s | %.1f %% |" % (label.replace ("  of which", "… of which"), share))
        out ("")

#------------------------------------------------------------------------------
longRender = load ("long-render.json")
out ("## Rendering a long file")
out ("")
out ("`vyx-host render` of a 2-hour, 96 kHz, 16-bit stereo WAV (%.2f GB) into a 32-bit float WAV (%.2f GB), streamed "
     "through the plug-in block by block: peak resident memory %.1f MiB, %.0f s (%.0f times real time), exit %d." %
     (longRender["inputBytes"] / 1e9, longRender["outputBytes"] / 1e9, longRender["maxResidentKiB"] / 1024.0,
      longRender["seconds"], 7200 / longRender["seconds"], longRender["exit"]))
out ("")

#------------------------------------------------------------------------------
out ("## The sine")
out ("")
out ("`sine_sweep`: the float each kernel gives against the formula's float (std::sin (phase × 2π)), which the "
     "gain is computed from in float. ulp: unit in the last place.")
out ("")
out ("```")
out (open (os.path.join (results, "sweep.txt")).read().rstrip())
out ("```")
out ("")

# The fuzzing campaigns' figures come from scripts/fuzz.sh, not from this run: kept as they are.
kept = ""
if os.path.exists (output):
    previous = open (output).read()
    if "\n## Fuzzing campaigns" in previous:
        kept = previous[previous.index ("\n## Fuzzing campaigns") + 1:]

open (output, "w").write ("\n".join (lines) + ("\n" + kept if kept else ""))
print ("wrote " + output)
PYTHON
