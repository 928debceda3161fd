"""Prints the medians of a tqoauth_bench JSON report as a table, with the ratios the targets are
stated in. Usage: median_table.py RESULTS.json"""
import json
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
MIB = 1 << 20
# The body each row signs (or the query or body it verifies), for peak heap against its size.
BODY_BYTES = {"BM_Sign_Form1MiB": MIB, "BM_Sign_Form1MiB_RFC5849": MIB,
              "BM_Sign_FormEscapes_RFC5849": 16 * MIB, "BM_Sign_FormShortPieces": 16 * MIB,
              "BM_Sign_FormShortPieces_RFC5849": 16 * MIB,
              "BM_Sign_FormShortPiecesWithQuery": 16 * MIB,
              "BM_Verify_QueryAmpersands": 16 * MIB,
              "BM_Verify_QueryAmpersands_UnknownConsumer": 16 * MIB,
              "BM_Verify_QueryShortPieces": 16 * MIB,
              "BM_Verify_QueryShortPieces_Legacy": 16 * MIB,
              "BM_Verify_QueryShortPieces_UnknownConsumer": 16 * MIB,
              "BM_Verify_FormAmpersands": 16 * MIB, "BM_Verify_FormAmpersands_Legacy": 16 * MIB}


def human(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return "%.3g %s" % (seconds / scale, unit)
    return "%.3g ns" % (seconds / 1e-9)


def body_bytes(name):
    if name.startswith("BM_Sign_FormBytes") and "/" in name:
        return int(name.split("/")[1])
    return BODY_BYTES.get(name)


def ratio(medians, top, bottom, digits=2):
    if top in medians and bottom in medians:
        return "%.*f" % (digits, medians[top] / medians[bottom])
    return "n/a"


def per_thread(medians, thread_counts, family, count):
    """A row's time per call and thread with `count` threads: Google Benchmark reports the
    wall time of all threads' calls together, one over `count` of each thread's."""
    names = [name for name in medians if name.startswith(family + "/")
             and name.endswith("/threads:%d" % count)]
    return medians[names[0]] * thread_counts[names[0]] if names else None


def scaling(medians, thread_counts, family, count=8):
    """Time per call and thread with `count` threads against one thread's."""
    many = per_thread(medians, thread_counts, family, count)
    one = per_thread(medians, thread_counts, family, 1)
    return many / one if many and one else None


def spread(medians, family):
    sizes = sorted((int(name.split("/")[1]), seconds) for name, seconds in medians.items()
                   if name.startswith(family + "/"))
    times = [seconds / size for size, seconds in sizes if 64 * 1024 <= size <= 16 * MIB]
    if not times:
        return None
    return min(times) * 1e9, max(times) * 1e9, max(times) / min(times)


def main():
    report = json.load(open(sys.argv[1]))
    medians = {}
    counters = {}
    thread_counts = {}
    for run in report["benchmarks"]:
        if run.get("aggregate_name") != "median":
            continue
        name = run["run_name"]
        medians[name] = run["real_time"] * UNITS[run["time_unit"]]
        thread_counts[name] = run.get("threads", 1)
        counters[name] = {key: run[key] for key in ("allocs", "peak_bytes") if key in run}
    context = report["context"]
    print("Machine: %s, %d CPUs at %d MHz" % (context.get("host_name", "?"),
                                             context["num_cpus"], context["mhz_per_cpu"]))
    print()
    print("| Benchmark | Median | allocs | peak_bytes | peak/body |")
    print("|---|---|---|---|---|")
    for name, seconds in medians.items():
        extra = counters[name]
        body = body_bytes(name)
        peak = extra.get("peak_bytes")
        print("| %s | %s | %s | %s | %s |" % (
            name, human(seconds), "%.0f" % extra["allocs"] if "allocs" in extra else "",
            "%.0f" % peak if peak is not None else "",
            "%.2f" % (peak / body) if peak is not None and body else ""))
    print()
    print("| Workload | Sign/Floor | RFC5849/Legacy | Verify/Sign | Liboauth/Sign |")
    print("|---|---|---|---|---|")
    for workload in ("TypicalGet", "Form1MiB"):
        sign = "BM_Sign_" + workload
        print("| %s | %s | %s | %s | %s |" % (
            workload, ratio(medians, sign, "BM_Floor_" + workload),
            ratio(medians, sign + "_RFC5849", sign),
            ratio(medians, "BM_Verify_" + workload, sign),
            ratio(medians, "BM_Liboauth_" + workload, sign, 1)))
    print()
    for threads in ("Sign", "Verify"):
        family = "BM_%s_TypicalGet_Threads/threads:" % threads
        print("%s_TypicalGet_Threads, time per call at 4 and 8 threads against 1: %s, %s" % (
            threads, ratio(medians, family + "4", family + "1"),
            ratio(medians, family + "8", family + "1")))
    # Threads sharing one verifier and store, beside the same work with nothing shared (each
    # thread its own verifier and store) and beside the HMAC floor, each thread its own MAC.
    print()
    print("Time per call and thread at 8 threads against 1:")
    for shared, unshared, goal in (
            ("BM_Verify_TypicalGet_Threads", "BM_Verify_TypicalGet_ThreadsUnshared",
             " (the goal: within 1.2)"),
            ("BM_NonceStore_InsertNew_Threads", "BM_NonceStore_InsertNew_ThreadsUnshared", "")):
        ours = scaling(medians, thread_counts, shared)
        floor = scaling(medians, thread_counts, unshared)
        hmac = scaling(medians, thread_counts, "BM_Floor_TypicalGet_Threads")
        if ours is None or floor is None:
            continue
        print("  %s %.2f, %s %.2f, BM_Floor_TypicalGet_Threads %s: shared over unshared %.2f%s%s"
              % (shared, ours, unshared, floor, "%.2f" % hmac if hmac else "n/a", ours / floor,
                 goal, ", over the HMAC floor %.2f" % (ours / hmac) if hmac else ""))
    for family in ("BM_Sign_FormBytes", "BM_Sign_FormBytes_RFC5849"):
        figures = spread(medians, family)
        if figures:
            print("%s time per byte from 64 KiB to 16 MiB: %.2f ns to %.2f ns (spread %.2fx)"
                  % ((family,) + figures))


if __name__ == "__main__":
    main()
