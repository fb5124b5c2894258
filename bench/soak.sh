#!/bin/sh
# Soak test: velnor-check over one batch of generated documents (default 10,000; a mix of
# valid, invalid, signed and archived). Reports the resident memory after 1,000 and after
# the whole batch, and the time per document over the first and the last 1,000.
# Goal: memory at the end at most 1.1 times memory at 1,000, and the last 1,000 documents at most
# 10 % slower each than the first 1,000 (a batch that speeds up as it goes grows nothing).
#
#   bench/soak.sh [COUNT] [build folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-10000}
build=${2:-"$root/build-bench"}
batch=$("$root/bench/soak/batch.sh" "$count" "$build")

python3 - "$build/bin/velnor-check" "$batch" "$count" <<'PY'
import subprocess, sys, time

check, batch, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
window = min(1000, count // 2)
marks = sorted({1, window, count - window, count})

def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

proc = subprocess.Popen([check, "--trust-dir", batch + "/trust", batch + "/docs"],
                        stdout=subprocess.PIPE, text=True, encoding="utf-8", errors="replace")
start = time.monotonic()
done, at, rss = 0, {}, {}
outcomes = {}
# The last reports arrive when the program ends and its memory is gone: the end's memory is
# the last one read while it still ran.
last_rss, last_rss_at = 0, 0
for line in proc.stdout:
    if line.strip() and not line.startswith(" "):
        done += 1
        if done in marks:
            at[done] = time.monotonic() - start
            rss[done] = rss_kib(proc.pid)
        if done > count - window:
            now_rss = rss_kib(proc.pid)
            if now_rss:
                last_rss, last_rss_at = now_rss, done
    elif done and line.startswith("  ") and not line.startswith("   ") and done not in outcomes:
        outcomes[done] = line.strip()
proc.wait()
if done != count:
    sys.exit(f"soak: velnor-check reported {done} of {count} documents")
# From the first report on: program start-up is no part of the time per document.
per_first = (at[window] - at[1]) / (window - 1)
per_last = (at[count] - at[count - window]) / window
if not last_rss or not rss[window]:
    sys.exit("soak: the resident memory could not be read")
growth = last_rss / rss[window]
drift = per_last / per_first - 1
kinds = {}
for text in outcomes.values():
    kinds[text] = kinds.get(text, 0) + 1
print(f"soak: {count} documents in {at[count]:.1f} s, exit status {proc.returncode}")
for text, n in sorted(kinds.items()):
    print(f"  {n:6d}  {text}")
print(f"resident memory after {window:5d}: {rss[window] / 1024:.1f} MiB")
print(f"resident memory after {last_rss_at:5d}: {last_rss / 1024:.1f} MiB  (x{growth:.3f}, goal <= 1.1)")
print(f"time per document, first {window}: {per_first * 1000:.2f} ms")
print(f"time per document, last  {window}: {per_last * 1000:.2f} ms  ({drift * 100:+.1f} %, goal at most +10 %)")
ok = growth <= 1.1 and drift <= 0.10
print("soak: goal met" if ok else "soak: GOAL NOT MET")
sys.exit(0 if ok else 1)
PY
