#!/bin/sh
# velnor-check at volume: documents per second with --jobs 1 and --jobs 2 over one generated
# mixed batch (default 2,000 documents; the mix of bench/soak.sh) and whether both reports are
# the same bytes; GNU parallel with two workers over the same list and whether its merged
# results are the same; how soon streaming JSON lines start. Prints the load of the machine,
# since other work on it skews every figure.
# Goals: --jobs 2 at least 1.8 times --jobs 1 on two cores; the first line within 50 ms of
# the first document being checked.
#
#   bench/check-scale.sh [COUNT] [build folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-2000}
build=${2:-"$root/build-bench"}
batch=$("$root/bench/soak/batch.sh" "$count" "$build")

python3 - "$build/bin/velnor-check" "$batch" <<'PY'
import os, resource, subprocess, sys, tempfile, time

check, batch = sys.argv[1], sys.argv[2]
docs = sorted(os.path.join(batch, "docs", n) for n in os.listdir(os.path.join(batch, "docs")))
work = tempfile.mkdtemp()
listing = os.path.join(work, "list.txt")
with open(listing, "w") as f:
    f.write("".join(d + "\n" for d in docs))
base = [check, "--no-crl", "--trust-dir", os.path.join(batch, "trust"), "--format", "jsonl"]

def load():
    return "load average " + " ".join(f"{x:.2f}" for x in os.getloadavg())

def run(args, **kw):
    start = time.monotonic()
    out = subprocess.run(args, stdout=subprocess.PIPE, **kw).stdout
    return out, time.monotonic() - start

print(f"{len(docs)} documents, {os.cpu_count()} cores, {load()}")
rates = {}
outputs = {}
for jobs in (1, 2):
    outputs[jobs], seconds = run(base + ["--jobs", str(jobs), "--files-from", listing])
    rates[jobs] = len(docs) / seconds
    print(f"--jobs {jobs}: {seconds:.1f} s, {rates[jobs]:.0f} documents/s, {load()}")
print(f"--jobs 2 / --jobs 1: {rates[2] / rates[1]:.2f}x (goal 1.8x); "
      f"same bytes: {outputs[1] == outputs[2]}")
lines = outputs[1].count(b"\n")
print(f"results: {lines} lines for {len(docs)} documents; peak resident memory of a run "
      f"{resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024} MiB")

merged, seconds = run(["parallel", "--will-cite", "--pipe", "-N", "100", "-k", "-j", "2"] + base +
                      ["--jobs", "1", "--files-from", "-"], stdin=open(listing))
print(f"GNU parallel, 2 workers of --jobs 1: {seconds:.1f} s, {len(docs) / seconds:.0f} "
      f"documents/s; merged results the same bytes: {merged == outputs[1]}")

# Streaming: the first line of the whole batch against a run of the first document alone,
# the best of seven runs each (the rest of a batch is not waited for).
def first_line(args):
    start = time.monotonic()
    p = subprocess.Popen(args, stdout=subprocess.PIPE)
    p.stdout.readline()
    at = time.monotonic() - start
    p.kill()
    p.wait()
    return at
single = min(first_line(base + ["--jobs", "1", docs[0]]) for _ in range(7))
for jobs in (1, 2):
    whole = min(first_line(base + ["--jobs", str(jobs), "--files-from", listing]) for _ in range(7))
    print(f"jsonl --jobs {jobs}: first line after {whole * 1000:.0f} ms of the batch, "
          f"{single * 1000:.0f} ms for the first document alone: "
          f"{max(0.0, whole - single) * 1000:.0f} ms later (goal 50 ms); {load()}")
PY
