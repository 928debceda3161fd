"""Prints the medians of a tqoauth_bench JSON report as a table, with Sign/Floor and
Liboauth/Sign ratios for each workload. Usage: median_table.py RESULTS.json"""
import json
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def human(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return "%.3g %s" % (seconds / scale, unit)
    return "%.3g ns" % (seconds / 1e-9)


def main():
    report = json.load(open(sys.argv[1]))
    medians = {}
    counters = {}
    for run in report["benchmarks"]:
        if run.get("aggregate_name") != "median":
            continue
        name = run["run_name"]
        medians[name] = run["real_time"] * UNITS[run["time_unit"]]
        counters[name] = {key: run[key] for key in ("allocs", "peak_bytes") if key in run}
    context = report["context"]
    print("Machine: %s, %d CPUs at %d MHz" % (context.get("host_name", "?"),
                                             context["num_cpus"], context["mhz_per_cpu"]))
    print()
    print("| Benchmark | Median | allocs | peak_bytes |")
    print("|---|---|---|---|")
    for name, seconds in medians.items():
        extra = counters[name]
        print("| %s | %s | %s | %s |" % (
            name, human(seconds), "%.0f" % extra["allocs"] if "allocs" in extra else "",
            "%.0f" % extra["peak_bytes"] if "peak_bytes" in extra else ""))
    print()
    print("| Workload | Sign/Floor | Liboauth/Sign |")
    print("|---|---|---|")
    for workload in ("TypicalGet", "Form1MiB"):
        sign = medians.get("BM_Sign_" + workload)
        floor = medians.get("BM_Floor_" + workload)
        peer = medians.get("BM_Liboauth_" + workload)
        print("| %s | %s | %s |" % (
            workload, "%.2f" % (sign / floor) if sign and floor else "n/a",
            "%.1f" % (peer / sign) if sign and peer else "n/a"))
    sizes = sorted((int(name.split("/")[1]), seconds) for name, seconds in medians.items()
                   if name.startswith("BM_Sign_FormBytes/"))
    per_byte = [(size, seconds / size) for size, seconds in sizes if size >= 64 * 1024]
    if per_byte:
        times = [value for _, value in per_byte]
        print()
        print("FormBytes time per byte from 64 KiB to 16 MiB: %.2f ns to %.2f ns (spread %.2fx)"
              % (min(times) * 1e9, max(times) * 1e9, max(times) / min(times)))


if __name__ == "__main__":
    main()
