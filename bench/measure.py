#!/usr/bin/env python3
"""Runs a command and measures it; the helper of bench/whole_run.sh.

  measure.py run --out RESULT.json [--stdin F] [--stdout F] [--watch F] -- CMD ARGS...
      Runs CMD and, every few milliseconds until it ends, samples its CPU
      time (/proc/PID/schedstat, in nanoseconds), its peak resident memory
      (VmHWM of /proc/PID/status) and the size of the watched file. The
      whole run's user and system CPU come from wait4 (microseconds).
  measure.py cpu [--stdout F] -- CMD ARGS...
      Runs CMD (output to F, or discarded) and prints its user+system CPU
      seconds (wait4).
  measure.py summary REDIRECTED.json TMUX.json FLOOR_SECONDS FIRST_PAUSE LAST_PAUSE
      Prints the figures of both runs beside the targets.

The peak memory is read from /proc rather than from wait4's ru_maxrss:
a child started from Python inherits the parent's high-water mark up to its
exec, which would count the Python interpreter's memory as the program's.
"""

import json
import os
import subprocess
import sys
import time

SAMPLE_SECONDS = 0.005


def read_cpu_ns(pid):
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def read_hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


def file_size(path):
    try:
        return os.stat(path).st_size
    except OSError:
        return None


def run(args):
    out = args[args.index("--out") + 1]
    stdin = args[args.index("--stdin") + 1] if "--stdin" in args else None
    stdout = args[args.index("--stdout") + 1] if "--stdout" in args else None
    watch = args[args.index("--watch") + 1] if "--watch" in args else None
    command = args[args.index("--") + 1:]

    stdin_file = open(stdin, "rb") if stdin else None
    stdout_file = open(stdout, "wb") if stdout else None
    start = time.monotonic()
    child = subprocess.Popen(command, stdin=stdin_file, stdout=stdout_file)
    samples = []  # [seconds since start, cpu ns, watched file size]
    peak_kib = 0
    while True:
        now = time.monotonic() - start
        cpu = read_cpu_ns(child.pid)
        hwm = read_hwm_kib(child.pid)
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid != 0:
            break
        if hwm:
            peak_kib = max(peak_kib, hwm)
        if cpu is not None:
            samples.append([now, cpu, file_size(watch) if watch else None])
        time.sleep(SAMPLE_SECONDS)
    wall = time.monotonic() - start
    result = {
        "command": command,
        "status": os.waitstatus_to_exitcode(status),
        "wall": wall,
        "user": usage.ru_utime,
        "sys": usage.ru_stime,
        "peak_kib": peak_kib,
        "samples": samples,
    }
    with open(out, "w") as f:
        json.dump(result, f)


def cpu(args):
    command = args[args.index("--") + 1:]
    stdout = args[args.index("--stdout") + 1] if "--stdout" in args[:args.index("--")] else None
    with open(stdout or os.devnull, "wb") as out:
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out)
        _, _, usage = os.wait4(child.pid, 0)
    print(f"{usage.ru_utime + usage.ru_stime:.6f}")


def cpu_at(samples, t):
    """CPU seconds at wall time t, from the last sample at or before t."""
    best = None
    for s in samples:
        if s[0] <= t:
            best = s
    return best[1] / 1e9 if best else 0.0


def pause_windows(result, first_pause, last_pause):
    """The wall-time windows that lie inside the two fixed pauses.

    The first pause follows the version line, before the master listing is
    emptied; the window is taken from 0.25 s (the start is done well before)
    to 0.1 s before its nominal end. The closing pause follows the last
    record: the window runs from 0.1 s after the master listing reached its
    final size to 0.25 s before the process ended.
    """
    samples = result["samples"]
    windows = []
    w1 = (0.25, first_pause - 0.1)
    sizes_in_w1 = {s[2] for s in samples if w1[0] <= s[0] <= w1[1]}
    if len(sizes_in_w1) == 1:
        windows.append(w1)
    final_size = samples[-1][2]
    reached = next((s[0] for s in samples if s[2] == final_size), None)
    if reached is not None:
        w2 = (reached + 0.1, result["wall"] - 0.25)
        if w2[1] - w2[0] > last_pause / 2:
            windows.append(w2)
    return windows


def figures(result, first_pause, last_pause):
    samples = result["samples"]
    windows = pause_windows(result, first_pause, last_pause)
    window_wall = sum(b - a for a, b in windows)
    window_cpu = sum(cpu_at(samples, b) - cpu_at(samples, a) for a, b in windows)
    pauses = first_pause + last_pause
    rate = window_cpu / window_wall if window_wall > 0 else float("nan")
    total = result["user"] + result["sys"]
    return {
        "windows": windows,
        "window_wall": window_wall,
        "window_cpu": window_cpu,
        "rate": rate,
        "pause_cpu": rate * pauses,
        "pauses": pauses,
        "total_cpu": total,
        "work_cpu": total - rate * pauses,
        "first_screen_cpu": cpu_at(samples, 0.25),
        "wall": result["wall"],
        "peak_kib": result["peak_kib"],
        "status": result["status"],
    }


def summary(args):
    redirected = json.load(open(args[0]))
    tmux = json.load(open(args[1])) if os.path.exists(args[1]) else None
    floor = float(args[2])
    first_pause, last_pause = float(args[3]), float(args[4])
    r = figures(redirected, first_pause, last_pause)
    t = figures(tmux, first_pause, last_pause) if tmux else None

    def both(key, fmt):
        text = fmt(r[key])
        return text + (f" | {fmt(t[key])}" if t else " | -")

    ms = lambda v: f"{v * 1000:.1f} ms"
    print(f"exit status: redirected {r['status']}, tmux {t['status'] if t else '-'}")
    for name, f in (("redirected", r), ("tmux", t)):
        if f:
            spans = ", ".join(f"{a:.2f}-{b:.2f} s" for a, b in f["windows"])
            print(f"{name}: pause windows sampled {spans}")
    print()
    print("| figure | redirected run | tmux run | compared with (same run) | target |")
    print("|---|---|---|---|---|")
    print(f"| CPU during the fixed pauses | {both('pause_cpu', ms)} | "
          f"{r['pauses']:.0f} s of pauses; sampled {r['window_cpu'] * 1000:.2f} ms over "
          f"{r['window_wall']:.2f} s = {r['rate'] * 100:.3f}% | at most 1% of their wall time |")
    print(f"| CPU of the whole run, pauses excluded | {both('work_cpu', ms)} | "
          f"floor {ms(floor)} (`cat` of every input, the category file 1000 times, and the output written); "
          f"redirected = {r['work_cpu'] / floor:.1f}x the floor | under 100 ms, within 20x the floor |")
    print(f"| CPU of the whole run (user+sys) | {both('total_cpu', ms)} | - | - |")
    print(f"| Wall time of the whole run | {both('wall', lambda v: f'{v:.3f} s')} | "
          f"{r['pauses']:.0f} s of fixed pauses | - |")
    print(f"| Peak memory (VmHWM) | {both('peak_kib', lambda v: f'{v / 1024:.2f} MiB')} | - | under 8 MiB |")
    print(f"| CPU from start to the first screen | {both('first_screen_cpu', ms)} | "
          f"CPU when the first pause is under way (0.25 s) | under 20 ms |")


def main():
    command, args = sys.argv[1], sys.argv[2:]
    {"run": run, "cpu": cpu, "summary": summary}[command](args)


if __name__ == "__main__":
    main()
