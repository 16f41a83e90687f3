#!/usr/bin/python3
"""The common scientific Python pipeline on the benchmark's training set, for comparison:
standardisation followed by an RBF C-SVC with C = 15 and gamma = 1 / (k * variance of the
standardised matrix) (its "scale" setting, the same rule as ours). Prints the fit's
process CPU time (median of the runs) and the time of a single-row predict (the live
case: one window at a time), and the support vector count, so the fits can be compared.

    build/bench/bench_model_bench --write-csv=set.csv
    /usr/bin/python3 bench/python_pipeline.py set.csv [RUNS]

Needs Debian's python3-sklearn. Not part of the build or the tests.
"""
import statistics
import sys
import time

import numpy as np
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler
from sklearn.svm import SVC


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    table = np.genfromtxt(path, delimiter=",", skip_header=1)
    x, y = table[:, :-1], table[:, -1]
    # Our CSV ends each value with a comma: drop an empty last column if there is one.
    if np.isnan(x[:, -1]).all():
        x = x[:, :-1]
    fits = []
    pipeline = None
    for _ in range(runs):
        pipeline = make_pipeline(StandardScaler(), SVC(kernel="rbf", C=15, gamma="scale"))
        start = time.process_time()
        pipeline.fit(x, y)
        fits.append(time.process_time() - start)
    svc = pipeline[-1]
    rows = [x[i : i + 1] for i in range(0, len(x), len(x) // 64)][:64]
    for row in rows:  # warm up
        pipeline.predict(row)
    start = time.process_time()
    repeats = 20
    for _ in range(repeats):
        for row in rows:
            pipeline.predict(row)
    predict_us = 1e6 * (time.process_time() - start) / (repeats * len(rows))
    print(f"rows: {len(x)}, features: {x.shape[1]}, classes: {len(set(y))}")
    print(f"support vectors: {svc.n_support_.sum()}")
    print(f"fit cpu ms: median {1e3 * statistics.median(fits):.1f} (runs: "
          + ", ".join(f"{1e3 * f:.1f}" for f in fits) + ")")
    print(f"single-row predict cpu us: {predict_us:.1f}")


if __name__ == "__main__":
    main()
