"""Draws time per byte against form body size from a tqoauth_bench JSON report: tqoauth in both
normalizations, the HMAC floor and liboauth, on log axes. Usage: plot.py RESULTS.json OUT.png"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
SERIES = [
    ("BM_Sign_FormBytes", "tqoauth, default normalization"),
    ("BM_Sign_FormBytes_RFC5849", "tqoauth, RFC 5849 normalization"),
    ("BM_Floor_FormBytes", "floor: HMAC-SHA1 of the base string"),
    ("BM_Liboauth_FormBytes", "liboauth"),
]


def medians(report):
    found = {}
    for run in report["benchmarks"]:
        if run.get("aggregate_name", "median") != "median" or "/" not in run["run_name"]:
            continue
        family, size = run["run_name"].split("/")[:2]
        if not size.isdigit():
            continue
        seconds = run["real_time"] * UNITS[run["time_unit"]]
        found.setdefault(family, []).append((int(size), seconds / int(size) * 1e9))
    return found


def main():
    report = json.load(open(sys.argv[1]))
    found = medians(report)
    figure, axes = plt.subplots(figsize=(8, 5))
    for family, label in SERIES:
        points = sorted(found.get(family, []))
        if points:
            axes.plot([size for size, _ in points], [ns for _, ns in points], marker="o",
                      label=label)
    axes.set_xscale("log", base=2)
    axes.set_yscale("log")
    axes.set_xlabel("form body size (bytes)")
    axes.set_ylabel("time per byte (ns, median)")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend()
    context = report["context"]
    figure.text(0.5, 0.01, "%s, %d CPUs at %d MHz, %s" % (
        context.get("host_name", "?"), context["num_cpus"], context["mhz_per_cpu"],
        context.get("date", "")[:10]), ha="center", fontsize=8)
    figure.tight_layout(rect=(0, 0.03, 1, 1))
    figure.savefig(sys.argv[2], dpi=100)


if __name__ == "__main__":
    main()
